// instrument-sim's --fft-tone: a command line it cannot honour ends with the usage and exit
// code 2 before anything is served; a good one serves. (What the FFT file then holds is read
// through the program in the acceptance suite.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim_program.h"

namespace {

TEST(InstrumentSimFftTone, RefusesSettingsNoInstrumentHas) {
  for (const char* value : {"8,4,100,70", "4,5,100,70", "4,4,400,70", "0,0,6400,70", "4,4,-1,70", "4,4,100",
                            "4,4,100,loud", "4;4;100;70", ""}) {
    SimProgram sim({"--network", "--fft-tone", value});
    EXPECT_EQ(sim.where(), "") << value;
    EXPECT_EQ(sim.Wait(), 2) << value;
  }
  SimProgram good({"--network", "--fft-tone", "0,0,6399,62.5"});
  EXPECT_GT(good.port(), 0);
  EXPECT_EQ(good.Stop(), 0);
}

}  // namespace

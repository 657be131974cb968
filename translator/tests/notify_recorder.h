// A window that records the translator's notifications and answers from a script.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/window.h"

struct NotifyRecorder : WindowTarget {
  struct Call {
    uint32_t msg;
    uintptr_t code;
    intptr_t value;
  };
  std::vector<Call> calls;
  // While this is empty, send answers 1.
  std::function<intptr_t(uintptr_t code, intptr_t value)> answer;

  intptr_t send(uint32_t msg, uintptr_t wParam, intptr_t lParam) override {
    // Stored before the script runs, so a script that looks into calls finds the current
    // notification last.
    calls.push_back({msg, wParam, lParam});
    return answer ? answer(wParam, lParam) : 1;
  }
  std::vector<uintptr_t> Codes() const {
    std::vector<uintptr_t> c;
    for (auto& k : calls) c.push_back(k.code);
    return c;
  }
  // Values come in order of arrival, whatever their msg; a code that was not sent gives an empty
  // vector.
  std::vector<intptr_t> ValuesOf(uintptr_t code) const {
    std::vector<intptr_t> v;
    for (auto& k : calls)
      if (k.code == code) v.push_back(k.value);
    return v;
  }
};

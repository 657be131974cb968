// The waits of the Instrument Manager's windows: a pause that keeps the window alive, and the
// steady clock their time limits are measured on.
#pragma once

// Waits `ms` milliseconds while handling the thread's events.
void PumpedPause(int ms);
// Seconds of a steady clock.
double SteadySeconds();

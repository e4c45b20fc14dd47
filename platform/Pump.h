#pragma once
// The message pump of the busy loops: every pass handles what is pending, then sleeps until the
// next event or at most maxWaitMs, so a waiting loop stays responsive and costs almost no CPU.
namespace platform {

constexpr int kPumpWaitMs = 5;

void PumpMessages(int maxWaitMs = kPumpWaitMs);
// Handles pending events only, without waiting.
void PumpPendingMessages();

}  // namespace platform

/*
 * Meets the play view's interface with empty bodies and keeps no state, so playback code can make
 * its view calls without a window.
 */
#pragma once
// A play view that shows nothing, for runs whose outcome is read elsewhere (the benchmarks).
#include "playback/PlayView.h"

class QuietView : public PlayView {
 public:
  void SetListCommandsEnabled(bool) override {}
  void SetRunButtons(bool) override {}
  void SetPauseUp() override {}
  void SetStatusText(const QString&) override {}
  void DrawTitle(const QString&, int) override {}
  // A fixed 6 per UTF-16 unit, so "abcd" measures 24: widths follow from length alone and need no
  // font.
  int TextWidth(const QString& text) override { return static_cast<int>(text.size()) * 6; }
  void ShowCounter(int) override {}
  void SetNextUp() override {}
  void ShowMountPanel(const QString&) override {}
  void HideMountPanel() override {}
  void ShowCopyPanel(const QString&, uint64_t, uint32_t) override {}
  void ShowCopyProgress(const CopyProgress&) override {}
  void HideCopyPanel() override {}
  void ShowCassettePanel(const QString&, const QString&) override {}
  void HideCassettePanel() override {}
  void ShowClosingPanel(bool) override {}
  void CloseWindow() override {}
};

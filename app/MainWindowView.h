/*
 * Adapts MainWindow to the PlayView interface, so code that plays or copies depends on that
 * interface and not on the form. Each override acts on the window at once.
 */
#pragma once
// The main window as a play run and the transport see it.
#include "playback/PlayView.h"

class MainWindow;

class MainWindowView : public PlayView {
 public:
  explicit MainWindowView(MainWindow& form) : form_(form) {}

  void SetListCommandsEnabled(bool enabled) override;
  void SetRunButtons(bool running) override;
  void SetPauseUp() override;
  void SetNextUp() override;
  void SetStatusText(const QString& text) override;
  void DrawTitle(const QString& text, int x) override;
  int TextWidth(const QString& text) override;
  void ShowCounter(int row) override;
  void ShowMountPanel(const QString& tapeName) override;
  void HideMountPanel() override;
  void ShowCopyPanel(const QString& fileName, uint64_t totalBytes, uint32_t maxRetry) override;
  void ShowCopyProgress(const CopyProgress& progress) override;
  void HideCopyPanel() override;
  void ShowCassettePanel(const QString& tapeName, const QString& description) override;
  void HideCassettePanel() override;
  void ShowClosingPanel(bool shown) override;
  void CloseWindow() override;

 private:
  // Borrowed, not owned: the window must outlive this view, since every method goes through the
  // reference without a check.
  MainWindow& form_;
};

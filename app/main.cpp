#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <exception>
#include <memory>

#include "app/GlobalState.h"
#include "app/Forms.h"
#include "app/Startup.h"
#include "app/Unit1.h"
#include "playlist/OpenAtStart.h"
#include "platform/MessageBox.h"
#include "winamp/MpvPlayer.h"
#include "winamp/PlayerLink.h"

namespace {

// The standard dialogs and message-box buttons speak Russian like the rest of the window.
void LoadQtTranslations(QApplication& app) {
  auto* translator = new QTranslator(&app);
  if (translator->load(QLocale(QLocale::Russian), "qtbase", "_",
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    app.installTranslator(translator);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  try {
    QApplication::setApplicationName(QString::fromStdString(Global.ProgramName));
    LoadQtTranslations(app);

    SetPlayer(std::make_unique<MpvPlayer>());
    CreateForms();
    StartupInit();
    Form1->show();
    // "lumbra LIST.lmb", as a file manager starts it for a list file.
    if (app.arguments().size() > 1) OpenListFileAtStart(app.arguments().at(1));
    app.exec();
    // Closing the window asked the player to quit; one that cannot, or one started during a last
    // search for it, must not outlive Lumbra.
    Player().EndStartedPlayers();
    Shutdown();
  } catch (const std::exception& error) {
    platform::ShowMessageBox(error.what(), Global.ProgramName, platform::Buttons::Ok);
  }
  return 0;
}

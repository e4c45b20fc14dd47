#include <QApplication>
#include <QCommandLineParser>
#include <QDBusConnection>
#include <QFile>

#include <exception>
#include <memory>
#include <optional>

#include "app/CloseOnSignals.h"
#include "app/KeptList.h"
#include "app/ProgramWindows.h"
#include "app/OpenAtStart.h"
#include "app/SessionStart.h"
#include "app/Startup.h"
#include "app/MainWindow.h"
#include "app/WindowControls.h"
#include "app/WindowState.h"
#include "catalogue/CatalogueIndex.h"
#include "playback/TapeTags.h"
#include "mpris/MprisServer.h"
#include "platform/ExitGuard.h"
#include "platform/MessageBox.h"
#include "platform/RussianQt.h"
#include "platform/TerminationSignals.h"
#include "playback/OffCommand.h"
#include "state/GlobalState.h"
#include "player/ChosenPlayer.h"
#include "player/PlayerLink.h"

namespace {

// "lumbra [LIST.lmb]", as a file manager starts it for a list file.
void DescribeCommandLine(QCommandLineParser& parser) {
  parser.setApplicationDescription(QStringLiteral("Проигрыватель музыки с лент Arvid и с дисков."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("list"), QStringLiteral("Список воспроизведения (.lmb)."),
                               QStringLiteral("[list]"));
}

// --help and --version answer and end the program before a window system is needed, as a
// command-line program's do on a terminal without a display. The window system's own options
// are not known yet, so nothing else is judged here.
void AnswerHelpOrVersion(int argc, char** argv) {
  QCoreApplication terminal(argc, argv);
  QCoreApplication::setApplicationName(QString::fromStdString(Global.ProgramName));
  QCoreApplication::setApplicationVersion(QString::fromStdString(Global.VersionText));
  platform::LoadRussianQtTexts(terminal);
  QCommandLineParser parser;
  DescribeCommandLine(parser);
  parser.parse(terminal.arguments());
  if (parser.isSet(QStringLiteral("help"))) parser.showHelp();
  if (parser.isSet(QStringLiteral("version"))) parser.showVersion();
}

// The list to open, empty for none; a wrong option is told and ends the program. The name is
// taken as the system gave it, in bytes: read as text, a name that is not valid text would name
// another file. QApplication has taken its own options out of argv by now.
QByteArray ListFromCommandLine(const QApplication& app, int argc, char** argv) {
  QCommandLineParser parser;
  DescribeCommandLine(parser);
  parser.process(app);
  const QStringList lists = parser.positionalArguments();
  if (lists.isEmpty()) return QByteArray();
  for (int i = 1; i < argc; ++i)
    if (QFile::decodeName(argv[i]) == lists.first()) return QByteArray(argv[i]);
  return QFile::encodeName(lists.first());
}

}  // namespace

int main(int argc, char** argv) {
  platform::TerminationSignals::HoldUntilWatched();
  AnswerHelpOrVersion(argc, argv);
  QApplication app(argc, argv);
  try {
    QApplication::setApplicationName(QString::fromStdString(Global.ProgramName));
    QApplication::setApplicationVersion(QString::fromStdString(Global.VersionText));
    // The standard dialogs and message-box buttons speak Russian like the rest of the window.
    platform::LoadRussianQtTexts(app);
    const QByteArray listAtStart = ListFromCommandLine(app, argc, argv);
    std::unique_ptr<SessionInstance> session;
    if (const std::optional<int> exitCode = HandToRunningLumbra(listAtStart, session)) return *exitCode;

    // The player behind the configured path as it is when a player is looked for or started.
    SetPlayerChoice(std::make_unique<ChosenPlayer>([] { return Global.Settings.PlayerPath; },
                                                   QDBusConnection::sessionBus()));
    KeepTapeTagsIn(CatalogueIndex::DefaultCacheFolder());
    CreateWindows();
    StartupInit();
    RestoreWindowState(*TheMainWindow);
    TheMainWindow->show();
    // A list named at the start takes the place of the one kept at the last end.
    if (!listAtStart.isEmpty())
      OpenListFileAtStart(listAtStart);
    else
      BringBackListAtStart();
    // The desktop's media controls, where there is a session bus to reach them over.
    const std::unique_ptr<MprisServer> mediaControls =
        MprisServer::Start(*new WindowControls(*TheMainWindow), QDBusConnection::sessionBus());
    if (session) session->Serve(WindowRequests(*TheMainWindow));
    CloseOnTerminationSignals(*TheMainWindow);
    // Losing the display ends the program from inside the event loop, by exit().
    const platform::ExitGuard displayLoss(EndWithoutTheWindowSystem);
    app.exec();
    KeepListForNextStart(TheMainWindow->List());
    SaveWindowState(*TheMainWindow);
    EndAfterTheWindowClosed(TheMainWindow->List());
    Shutdown();
  } catch (const std::exception& error) {
    platform::ShowMessageBox(error.what(), Global.ProgramName, platform::Buttons::Ok);
  }
  return 0;
}

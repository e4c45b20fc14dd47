// arvid-tape: installs the simulated Arvid software, makes tapes from folders, inserts them into
// the deck, attaches fault maps and tells the deck how to misbehave.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "arvidsim/tool/Tool.h"

namespace arvidtape {

namespace {

// The keys are the command words of kCommands plus the empty string, which holds the general text
// for a call that names no command. After main has found a command in kCommands it prints that
// command's text without testing for null, so a command added there needs an entry here as well.
const std::map<std::string, const char*> kHelp = {
    {"", "Использование: arvid-tape КОМАНДА [АРГУМЕНТЫ]\n"
         "Имитация программ Arvid: ленты в виде образов и дека, в которую они вставляются.\n"
         "Реестр: $LUMBRA_REGISTRY, иначе $XDG_CONFIG_HOME/lumbra/registry.reg.\n\n"
         "Команды:\n"
         "  install DIR        установить Arvid в папку DIR и записать ключ реестра\n"
         "  make NAME FOLDER   сделать ленту NAME из всех файлов папки FOLDER\n"
         "  insert NAME        вставить ленту в деку\n"
         "  eject              вынуть ленту из деки\n"
         "  list               показать ленты\n"
         "  verify NAME        сверить образ ленты с её оглавлением\n"
         "  fault NAME ...     карта сбоев ленты\n"
         "  deck ...           настройки деки (автозагрузка, скорость, перемотка, ответы вызовов)\n\n"
         "arvid-tape КОМАНДА --help покажет подробности.\n"},
    {"install", "Использование: arvid-tape install DIR [--version V] [--retry-read N] [--avt-folder F]...\n"
                "Копирует в DIR обе библиотеки, создаёт DIR/AVT/, деку DIR/deck/ и полку DIR/tapes/,\n"
                "затем заменяет ключ реестра \"SOFTWARE\\KSI\\Arvid for Windows\": подключ версии V\n"
                "(по умолчанию 2.0) с MAINDIRECTORY, параметрами привода, VCR и папками AVT.\n"
                "  --retry-read N   число повторных чтений сектора (RETRY_READ, 0..255, по умолчанию 3)\n"
                "  --avt-folder F   ещё одна папка оглавлений (создаётся), можно повторять\n"},
    {"make", "Использование: arvid-tape make NAME FOLDER [--description TEXT] [--id N]\n"
             "Делает ленту NAME из всех файлов под FOLDER (по алфавиту, папки как на диске):\n"
             "образ на полке (tapes/NAME.tape), оглавление NAME.avt в первой папке оглавлений и\n"
             "строку \"NAME.AVT TEXT\" в AVT/descript.ion (кодовая страница OEM).\n"
             "  --description TEXT   описание ленты (по умолчанию имя папки FOLDER)\n"
             "  --id N   номер ленты (по умолчанию выводится из имени)\n"},
    {"insert", "Использование: arvid-tape insert NAME\nВставляет ленту NAME с полки в деку; дека загружает\n"
               "кассету, когда к ней обратятся (deck load).\n"},
    {"eject", "Использование: arvid-tape eject\nВынимает ленту из деки.\n"},
    {"list", "Использование: arvid-tape list\nПоказывает ленты на полке: номер, число секторов, где\n"
             "лежит оглавление, карту сбоев и какая лента в деке.\n"},
    {"verify", "Использование: arvid-tape verify NAME\nСверяет образ ленты NAME с её оглавлением: номер\n"
               "ленты, число секторов и контрольную сумму каждого файла. Код выхода 1 при расхождении.\n"
               "Лента в деке (или принесённая автозагрузкой) читается через деку: загрузка кассеты и\n"
               "перемотка к каждому файлу занимают столько, сколько заняли бы в деке.\n"},
    {"fault", "Использование: arvid-tape fault NAME [--clear] [ПРАВИЛО]...\n"
              "Дописывает правила в карту сбоев ленты (tapes/NAME.faults); --clear сначала её очищает;\n"
              "без правил показывает карту. Правило - одна строка в кавычках, например:\n"
              "  \"dead 120\"  \"weak 300-302 2\"  \"short 400 100\"  \"shift 500 +3\"\n"
              "  \"error 600 34\"  \"ecc 700-799 1 0 0\"  \"rate 200\"\n"
              "Виды правил описаны в man arvid-tape, раздел FAULT RULES.\n"},
    {"deck", "Использование:\n"
             "  arvid-tape deck show\n"
             "  arvid-tape deck autoload on|off    открытие оглавления вставляет его ленту\n"
             "  arvid-tape deck rate КИБ/С          скорость деки (0 = без ограничения)\n"
             "  arvid-tape deck wind РАЗ            перемотка во столько раз быстрее чтения (0 = без перемотки)\n"
             "  arvid-tape deck approach СЕКУНДЫ    подвод: цена каждой перемотки сверх её длины\n"
             "  arvid-tape deck load СЕКУНДЫ        загрузка кассеты до начала чтения\n"
             "  arvid-tape deck answer ВЫЗОВ КОД [РАЗ]   вызов отвечает КОД (РАЗ раз, иначе всегда)\n"
             "  arvid-tape deck answer --clear     убрать все ответы\n"
             "  arvid-tape deck log on|off         записывать вызовы в deck/calls.log\n"},
};

using Command = int (*)(const std::vector<std::string>&);

// main hands the function the arguments that follow the command word and returns its result as the
// exit code: 0 for success, 1 by way of Fail, 2 by way of UsageError.
const std::map<std::string, Command> kCommands = {
    {"install", InstallCommand}, {"make", MakeCommand},     {"insert", InsertCommand},
    {"eject", EjectCommand},     {"list", ListCommand},     {"verify", VerifyCommand},
    {"fault", FaultCommand},     {"deck", DeckCommand},
};

}  // namespace

// An unknown command gives nullptr, which the "help WORD" branch of main turns into an error. The
// texts are string literals, so the pointer stays good for the whole run.
const char* HelpText(const std::string& command) {
  auto it = kHelp.find(command);
  return it == kHelp.end() ? nullptr : it->second;
}

// The position does not matter, so "make NAME --help" works as well as "make --help". An option's
// value counts too: "make NAME FOLDER --description -h" shows the help and makes no tape.
bool WantsHelp(const std::vector<std::string>& args) {
  for (const std::string& arg : args)
    if (arg == "--help" || arg == "-h") return true;
  return false;
}

}  // namespace arvidtape

// The steps go from general to particular: help without a command, the lookup of the command word,
// help for that command, and last the command itself.
int main(int argc, char** argv) {
  using namespace arvidtape;
  // The program's own name is left out, so args[0] is the command word; a call without arguments
  // gives an empty vector.
  std::vector<std::string> args(argv + 1, argv + argc);
  // The emptiness test has to stay first, because the comparisons after it read args[0].
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    // "help make" and "--help make" show the text of make, while "help" alone falls back to the
    // empty key. The size test also covers the call without arguments.
    const char* help = HelpText(args.size() > 1 ? args[1] : "");
    // The empty key has an entry in kHelp, so a null here means that args[1] was given and can be
    // quoted.
    if (!help) return UsageError("неизвестная команда \"" + args[1] + "\"", "");
    // A call without arguments is a usage mistake: its text goes to stderr with exit code 2. Help
    // that was asked for goes to stdout with 0, so it can be piped into a pager.
    std::fputs(help, args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  auto command = kCommands.find(args[0]);
  // An unknown word is refused before its arguments are looked at, so "foo --help" is an error and
  // the HelpText call below gets a word that stands in kCommands.
  if (command == kCommands.end()) return UsageError("неизвестная команда \"" + args[0] + "\"", "");
  std::vector<std::string> rest(args.begin() + 1, args.end());
  // Tested before the command runs, so asking for help changes neither tapes nor deck and needs no
  // installation.
  if (WantsHelp(rest)) {
    std::fputs(HelpText(args[0]), stdout);
    return 0;
  }
  return command->second(rest);
}

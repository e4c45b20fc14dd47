// "arvid-tape deck ...": the auto-loader, the deck's speed, how it winds and loads, forced answers
// and the call log.
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "arvidsim/DeckFiles.h"
#include "arvidsim/FileBytes.h"
#include "arvidsim/tool/Tool.h"
#include "platform/RussianPlural.h"

namespace arvidtape {

namespace {

using arvidsim::Answers;

// The forms that go with 1, 2 and 5, in this order: 1 раз, 2 раза, 5 раз.
const platform::RussianNoun kTimes{"раз", "раза", "раз"};

// The result tells whether the word was understood, not how the switch stands. Another word, "ON"
// included, leaves *on as it was, so callers can pass a field of the loaded settings directly.
bool ParseSwitch(const std::string& word, bool* on) {
  // The comma expression stores the switch and then yields true as the result; the "off" line
  // likewise stores false and still returns true.
  if (word == "on") return *on = true, true;
  if (word == "off") return *on = false, true;
  return false;
}

// A deck without an answers file has the default Answers, which is no error. For a file that can't
// be read or parsed the result is nullopt, and *problem names the path.
std::optional<Answers> ReadAnswers(const std::string& path, std::string* problem) {
  std::string text;
  Answers answers;
  arvidsim::ReadResult read = arvidsim::ReadSmallFile(path, arvidsim::kMaxDeckFileBytes, &text);
  if (read == arvidsim::ReadResult::Missing) return answers;
  if (read != arvidsim::ReadResult::Ok) {
    *problem = "не читается " + path;
    return std::nullopt;
  }
  if (!arvidsim::ParseAnswers(text, &answers, problem)) {
    *problem = path + ": " + *problem;
    return std::nullopt;
  }
  return answers;
}

// The text is parsed back before it replaces the file, so a set of answers that the parser would
// refuse leaves the old file untouched. The result is an exit code that the commands return as it
// is.
int WriteAnswers(const std::string& path, const Answers& answers) {
  std::string text = arvidsim::FormatAnswers(answers), problem;
  Answers check;
  if (!arvidsim::ParseAnswers(text, &check, &problem)) return Fail(problem);
  if (!arvidsim::ReplaceFile(path, text)) return Fail("не записывается " + path);
  return 0;
}

// "answer CALL CODE [TIMES]" or "answer --clear" or "log on|off": the answers file.
int ChangeAnswers(const Installation& arvid, const std::vector<std::string>& args) {
  std::string path = arvid.deckDir + arvidsim::kDeckAnswersFile, problem;
  std::optional<Answers> answers = ReadAnswers(path, &problem);
  // The whole file is loaded and later written back, so changing the log switch keeps the rules
  // and changing the rules keeps the log switch.
  if (!answers) return Fail(problem);
  if (args[0] == "log") {
    // ParseSwitch writes straight into the loaded answers; with a wrong word the function returns
    // before anything reaches the file.
    if (args.size() != 2 || !ParseSwitch(args[1], &answers->log)) return UsageError("deck log on|off", "deck");
    return WriteAnswers(path, *answers);
  }
  // Clearing drops the forced answers and leaves the log switch as it was.
  if (args.size() == 2 && args[1] == "--clear") {
    answers->rules.clear();
    return WriteAnswers(path, *answers);
  }
  // The count includes the word "answer" itself: 3 means CALL and CODE, 4 adds TIMES.
  if (args.size() < 3 || args.size() > 4) return UsageError("deck answer ВЫЗОВ КОД [РАЗ]", "deck");
  // The arguments are joined into a line of the answers file, for example "CALL 5 2", so that
  // ParseAnswers judges them by the same rules as the file and no second check is needed here.
  std::string line = args[1] + " " + args[2] + (args.size() == 4 ? " " + args[3] : "");
  Answers added;
  if (!arvidsim::ParseAnswers(line, &added, &problem)) return Fail(problem);
  // The new rule goes behind the existing ones, whose order is kept.
  answers->rules.push_back(added.rules[0]);
  return WriteAnswers(path, *answers);
}

// "головка на секторе 120" when the deck has taken in the cassette that is in it.
std::string HeadText(const Installation& arvid, const arvidsim::DeckState& deck) {
  std::optional<arvidsim::DeckHead> head = ReadHead(arvid);
  // The head file counts only when it names the tape that the deck state names. A position left
  // over from another cassette is shown as "not loaded" and not as a sector of this one.
  if (deck.tape.empty() || !head || head->tape != deck.tape) return "(кассета не загружена)";
  return "на секторе " + std::to_string(head->sector);
}

// Both files are read before the first line is printed, so a damaged one gives an error message
// and not half a report.
int ShowDeck(const Installation& arvid) {
  std::string problem;
  std::optional<arvidsim::DeckState> deck = ReadDeck(arvid, &problem);
  if (!deck) return Fail(problem);
  std::optional<Answers> answers = ReadAnswers(arvid.deckDir + arvidsim::kDeckAnswersFile, &problem);
  if (!answers) return Fail(problem);
  const arvidsim::DeckMotion& motion = deck->motion;
  // Zero means that the head is in place at once, so it gets words of its own; 20 prints as "20
  // скоростей чтения".
  std::string wind = motion.wind ? std::to_string(motion.wind) + " скоростей чтения" : "нет (головка сразу на месте)";
  // Several c_str() pointers here belong to temporary strings. They live until the end of the full
  // expression, which is the printf call, so they can't be moved into pointer variables before it.
  std::printf("дека %s\nлента %s\nголовка %s\nполка %s\nавтозагрузка %s\nскорость %s\n"
              "перемотка %s\nподвод %s с\nзагрузка %s с\nжурнал вызовов %s\n",
              arvid.deckDir.c_str(), deck->tape.empty() ? "(нет)" : deck->tape.c_str(), HeadText(arvid, *deck).c_str(),
              deck->shelf.c_str(), deck->autoload ? "on" : "off",
              deck->rateKiBs ? (std::to_string(deck->rateKiBs) + " КиБ/с").c_str() : "без ограничения", wind.c_str(),
              arvidsim::SecondsText(motion.approachMs).c_str(), arvidsim::SecondsText(motion.loadMs).c_str(),
              answers->log ? "on" : "off");
  // A rule whose times is 0 has no limit and is shown as "всегда".
  for (const Answers::Rule& rule : answers->rules)
    std::printf("ответ %s %d %s\n", rule.call.c_str(), rule.code,
                rule.times ? platform::RussianCount(rule.times, kTimes).c_str() : "всегда");
  return 0;
}

}  // namespace

// Apart from show, answer and log, a subcommand loads the whole deck state, changes one field and
// writes the state back, so the inserted tape and the other settings survive.
int DeckCommand(const std::vector<std::string>& args) {
  if (args.empty()) return UsageError("нужна подкоманда", "deck");
  std::string problem;
  std::optional<Installation> arvid = FindInstallation(&problem);
  if (!arvid) return Fail(problem);
  const std::string& what = args[0];
  if (what == "show" && args.size() == 1) return ShowDeck(*arvid);
  // These two work on the answers file alone and branch off before ReadDeck, so they can be used
  // even when the deck state can't be read. ChangeAnswers checks the number of arguments itself.
  if (what == "answer" || what == "log") return ChangeAnswers(*arvid, args);
  std::optional<arvidsim::DeckState> deck = ReadDeck(*arvid, &problem);
  if (!deck) return Fail(problem);
  // With a word other than on or off the condition is false, nothing is written, and control runs
  // on to the usage error at the end.
  if (what == "autoload" && args.size() == 2 && ParseSwitch(args[1], &deck->autoload)) return WriteDeck(*arvid, *deck);
  if (what == "rate" && args.size() == 2) {
    char* end = nullptr;
    unsigned long rate = std::strtoul(args[1].c_str(), &end, 10);
    // *end is not zero when something follows the digits, as in "200k". The range is tested on the
    // unsigned long, before the cast could cut off high bits.
    if (args[1].empty() || *end || rate > UINT32_MAX) return UsageError("deck rate КИБ/С", "deck");
    deck->rateKiBs = static_cast<uint32_t>(rate);
    return WriteDeck(*arvid, *deck);
  }
  if (what == "wind" && args.size() == 2) {
    char* end = nullptr;
    unsigned long wind = std::strtoul(args[1].c_str(), &end, 10);
    // strtoul skips leading blanks and takes a sign, so the first character must be a digit: " 5",
    // "+5" and "-5" are refused. The cast is there because isdigit is undefined for negative char
    // values.
    if (args[1].empty() || !std::isdigit(static_cast<unsigned char>(args[1][0])) || *end || wind > arvidsim::kMaxWind)
      return UsageError("deck wind РАЗ (0..10000; 0 = без перемотки)", "deck");
    deck->motion.wind = static_cast<uint32_t>(wind);
    return WriteDeck(*arvid, *deck);
  }
  if ((what == "approach" || what == "load") && args.size() == 2) {
    // The two settings differ only in the field that receives the milliseconds, so one pointer
    // lets them share the parsing and the message.
    uint32_t* ms = what == "approach" ? &deck->motion.approachMs : &deck->motion.loadMs;
    if (!arvidsim::ParseSeconds(args[1], ms)) return UsageError("deck " + what + " СЕКУНДЫ (0..600, например 2.5)", "deck");
    return WriteDeck(*arvid, *deck);
  }
  // Known words with the wrong number of arguments end here too, for example "deck rate" without a
  // number.
  return UsageError("неизвестная или неполная подкоманда deck " + what, "deck");
}

}  // namespace arvidtape

// Which file of the catalogue folders is a tape's catalogue, whatever letter case its extension
// was given on the medium it came from.
#include "arvid/CatalogueFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <fstream>

namespace {

struct FindCase {
  const char* what;
  std::vector<std::string> first, second;  // the entries of two folders; "/" at the end: a folder
  const char* tape;
  std::string found;  // "1/NAME" or "2/NAME"; for no catalogue, the path in the last folder
};

TEST(CatalogueFileTest, IsTheTapesNameWithTheExtensionInAnyLetterCase) {
  const FindCase cases[] = {
      {"usual spelling", {"Rock.avt"}, {}, "Rock", "1/Rock.avt"},
      {"from DOS media", {"ROCK.AVT"}, {}, "ROCK", "1/ROCK.AVT"},
      {"mixed extension", {"Rock.Avt"}, {}, "Rock", "1/Rock.Avt"},
      {"the usual spelling before another", {"Rock.AVT", "Rock.avt"}, {}, "Rock", "1/Rock.avt"},
      {"of two others the lesser", {"Rock.avT", "Rock.AVT"}, {}, "Rock", "1/Rock.AVT"},
      {"the name itself in its own case", {"ROCK.AVT"}, {}, "Rock", "2/Rock.avt"},
      {"the first folder holding one", {}, {"ROCK.AVT"}, "ROCK", "2/ROCK.AVT"},
      {"first folder wins", {"ROCK.AVT"}, {"ROCK.avt"}, "ROCK", "1/ROCK.AVT"},
      {"a folder named like one", {"Rock.AVT/"}, {}, "Rock", "1/Rock.AVT"},
      {"longer names are others", {"Rock.AVT.bak", "RockX.AVT", "xRock.AVT"}, {}, "Rock",
       "2/Rock.avt"},
      {"no catalogue at all", {}, {}, "Jazz", "2/Jazz.avt"},
  };
  for (const FindCase& c : cases) {
    QTemporaryDir root;
    const std::string one = root.filePath("1").toStdString() + '/';
    const std::string two = root.filePath("2").toStdString() + '/';
    QDir(root.path()).mkdir("1");
    QDir(root.path()).mkdir("2");
    for (const auto& [folder, names] : {std::pair{one, c.first}, std::pair{two, c.second}}) {
      for (const std::string& name : names) {
        if (name.ends_with('/'))
          QDir().mkdir(QString::fromStdString(folder + name));
        else
          std::ofstream(folder + name) << "";
      }
    }
    EXPECT_EQ(CataloguePathIn({one, two}, c.tape), root.path().toStdString() + '/' + c.found)
        << c.what;
  }
  EXPECT_EQ(CataloguePathIn({}, "Rock"), "");
}

}  // namespace

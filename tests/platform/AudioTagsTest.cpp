// Tags as other programs write them: sound made by sox (and mpv for MP4), tagged by TagLib's
// own writers in each format's native tag, a cover among them; files without tags, with a
// damaged tag, and things that are no sound file at all.
#include "platform/AudioTags.h"

#include <QFile>
#include <QDir>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/CaseName.h"

namespace {

// These tests make short sounds with sox and mpv, write tags and covers into them through TagLib,
// and compare what ReadAudioTags and ReadAudioCover give back. The sound has to exist before
// WriteTags runs, and AddCover then opens the same file again. The extension steers the path: it
// picks the encoder in MakeSound and the tag writer in AddCover. Other tests feed in untagged
// files, damaged bytes and things that are not regular files, where no text or cover may be made
// up. The 2 seconds must agree with synth 2 in MakeSound's commands.
constexpr int kSeconds = 2;
// The length is counted by hand: 4 escaped bytes and 26 characters make 30, so a change to the
// text needs a new number.
const QByteArray kCover = QByteArray("\xFF\xD8\xFF\xE0 a cover, as a JPEG starts", 30);

// sox for the formats it writes, mpv's encoder for MP4; both go through the shell.
bool MakeSound(const QString& path) {
  std::string command;
  if (path.endsWith(QLatin1String(".m4a"))) {
    // sox writes an intermediate WAV beside the target, and && lets mpv encode only once that has
    // worked. The extra file goes with the caller's temporary folder.
    const QString wav = path + QStringLiteral(".wav");
    command = "sox -n -r 44100 -c 2 '" + wav.toStdString() + "' synth 2 sine 440 && mpv --no-config "
              "--really-quiet --o='" + path.toStdString() + "' --of=ipod --oac=aac '" + wav.toStdString() + "'";
  } else {
    const std::string rate = path.endsWith(QLatin1String(".mp3")) ? " -C 128" : "";
    command = "sox -n -r 44100 -c 2" + rate + " '" + path.toStdString() + "' synth 2 sine 440 gain -3";
  }
  return std::system(command.c_str()) == 0;
}

TagLib::ByteVector CoverBytes() { return TagLib::ByteVector(kCover.constData(), kCover.size()); }

// The caller passes the picture to addPicture, which takes ownership, so no code here deletes it.
TagLib::FLAC::Picture* NewFlacPicture() {
  auto* picture = new TagLib::FLAC::Picture;
  picture->setType(TagLib::FLAC::Picture::FrontCover);
  picture->setMimeType("image/jpeg");
  picture->setData(CoverBytes());
  return picture;
}

// Expects a finished sound file. An extension with no branch, such as .wav, is left unchanged
// without an error, which is why that case sets cover to false.
void AddCover(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  if (path.endsWith(QLatin1String(".mp3"))) {
    TagLib::MPEG::File file(name.constData());
    auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
    frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    frame->setMimeType("image/jpeg");
    frame->setPicture(CoverBytes());
    file.ID3v2Tag(true)->addFrame(frame);
    file.save();
  } else if (path.endsWith(QLatin1String(".flac"))) {
    TagLib::FLAC::File file(name.constData());
    file.addPicture(NewFlacPicture());
    file.save();
  } else if (path.endsWith(QLatin1String(".ogg"))) {
    TagLib::Ogg::Vorbis::File file(name.constData());
    file.tag()->addPicture(NewFlacPicture());
    file.save();
  } else if (path.endsWith(QLatin1String(".m4a"))) {
    TagLib::MP4::File file(name.constData());
    file.tag()->setItem("covr", TagLib::MP4::CoverArtList().append(
                                    TagLib::MP4::CoverArt(TagLib::MP4::CoverArt::JPEG, CoverBytes())));
    file.save();
  }
}

// FileRef finds the format itself and is null for a file it cannot open as sound. LengthMs is not
// written, since a length comes from the sound.
void WriteTags(const QString& path, const platform::AudioTags& tags) {
  TagLib::FileRef file(QFile::encodeName(path).constData());
  ASSERT_FALSE(file.isNull());
  file.tag()->setTitle(TagLib::String(tags.Title.toStdString(), TagLib::String::UTF8));
  file.tag()->setArtist(TagLib::String(tags.Artist.toStdString(), TagLib::String::UTF8));
  file.tag()->setAlbum(TagLib::String(tags.Album.toStdString(), TagLib::String::UTF8));
  file.tag()->setTrack(tags.Track);
  ASSERT_TRUE(file.save());
}

// The extension in file selects the format, and cover says both whether a cover is written and
// whether one must be found.
struct TaggedCase {
  const char* what;
  const char* file;
  bool cover;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TaggedCase.
void PrintTo(const TaggedCase& c, std::ostream* out) { *out << c.what; }

class TaggedFile : public ::testing::TestWithParam<TaggedCase> {
 protected:
  QTemporaryDir dir_;
};

TEST_P(TaggedFile, GivesItsTagsLengthAndCover) {
  const QString path = dir_.filePath(GetParam().file);
  ASSERT_TRUE(MakeSound(path));
  const platform::AudioTags written{QStringLiteral("Полдень"), QStringLiteral("Оркестр Кремера"),
                                    QStringLiteral("Сутки"), 7, 0};
  WriteTags(path, written);
  if (GetParam().cover) AddCover(path);

  const std::optional<platform::AudioTags> tags = platform::ReadAudioTags(path);
  ASSERT_TRUE(tags);
  EXPECT_EQ(tags->Title, written.Title);
  EXPECT_EQ(tags->Artist, written.Artist);
  EXPECT_EQ(tags->Album, written.Album);
  EXPECT_EQ(tags->Track, 7);
  // The coders pad a frame or two at either end; a length read from a rate would be far off.
  EXPECT_NEAR(tags->LengthMs, kSeconds * 1000, 80);

  const std::optional<platform::AudioCover> cover = platform::ReadAudioCover(path);
  // Checked both ways: a cover must be found where one was added, and none reported where it was
  // not.
  ASSERT_EQ(cover.has_value(), GetParam().cover);
  if (cover) {
    EXPECT_EQ(cover->Bytes, kCover);
    EXPECT_EQ(cover->MimeType, QStringLiteral("image/jpeg"));
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, TaggedFile,
                         ::testing::Values(TaggedCase{"Id3v2", "a.mp3", true},
                                           TaggedCase{"VorbisComment", "a.ogg", true},
                                           TaggedCase{"Flac", "a.flac", true},
                                           TaggedCase{"Mp4", "a.m4a", true},
                                           TaggedCase{"RiffInfo", "a.wav", false}),
                         CaseName());

TEST(UntaggedFile, GivesEmptyTextsAndItsLength) {
  QTemporaryDir dir;
  for (const char* name : {"plain.wav", "plain.flac", "plain.ogg", "plain.mp3"}) {
    const QString path = dir.filePath(name);
    ASSERT_TRUE(MakeSound(path)) << name;
    const std::optional<platform::AudioTags> tags = platform::ReadAudioTags(path);
    ASSERT_TRUE(tags) << name;
    EXPECT_TRUE(tags->Title.isEmpty()) << name;
    EXPECT_TRUE(tags->Artist.isEmpty()) << name;
    // 2000 ms give or take 80 accepts 1920 to 2080. An MP3 frame of 1152 samples at 44100 Hz lasts
    // about 26 ms, so three of them still fit.
    EXPECT_NEAR(tags->LengthMs, kSeconds * 1000, 80) << name;
    EXPECT_FALSE(platform::ReadAudioCover(path)) << name;
  }
}

// A tag that claims more than the file holds, a frame cut short, bytes of no format at all:
// read without a crash, and no title made up from them.
TEST(DamagedFile, GivesNoTitle) {
  QTemporaryDir dir;
  const QString good = dir.filePath(QStringLiteral("good.mp3"));
  ASSERT_TRUE(MakeSound(good));
  WriteTags(good, {QStringLiteral("Title"), QStringLiteral("Artist"), QString(), 1, 0});
  QFile goodFile(good);
  ASSERT_TRUE(goodFile.open(QIODevice::ReadOnly));
  const QByteArray sound = goodFile.readAll();
  // The explicit 10 keeps the zero bytes inside the first header. Its size field holds 7 bits per
  // byte, so four times 7F claims 268435455 bytes while 64 follow. The cut at 15 leaves the
  // 10-byte tag header and 5 bytes of the 10-byte frame header.
  const struct {
    const char* name;
    QByteArray bytes;
  } damaged[] = {
      {"huge-tag.mp3", QByteArray("ID3\x04\x00\x00\x7F\x7F\x7F\x7F", 10) + QByteArray(64, 'x')},
      {"cut-tag.mp3", sound.left(15)},  // inside the title frame's header
      {"noise.mp3", QByteArray(5000, '\x5A')},
      {"text.flac", QByteArray("fLaC, but nothing after it")},
      {"text.ogg", QByteArray("OggS") + QByteArray(100, '\x01')},
  };
  for (const auto& d : damaged) {
    const QString path = dir.filePath(d.name);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(d.bytes);
    // Closing flushes the bytes, so the reader below sees the whole file.
    file.close();
    const std::optional<platform::AudioTags> tags = platform::ReadAudioTags(path);
    // Both no result and a result with an empty title are accepted.
    if (tags) {
      EXPECT_TRUE(tags->Title.isEmpty()) << d.name << ": " << tags->Title.toStdString();
    }
    EXPECT_FALSE(platform::ReadAudioCover(path)) << d.name;
  }
}

// Opening a named pipe would wait for a writer forever; a folder or a missing file reads nothing.
TEST(NoRegularFile, IsNotOpened) {
  QTemporaryDir dir;
  const QString pipe = dir.filePath(QStringLiteral("pipe.mp3"));
  // The names end in audio extensions, so the extension alone cannot be what turns these away.
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.flac")));
  for (const QString& path : {pipe, dir.filePath(QStringLiteral("folder.flac")),
                              dir.filePath(QStringLiteral("missing.mp3"))}) {
    EXPECT_FALSE(platform::ReadAudioTags(path)) << path.toStdString();
    EXPECT_FALSE(platform::ReadAudioCover(path)) << path.toStdString();
  }
}

}  // namespace

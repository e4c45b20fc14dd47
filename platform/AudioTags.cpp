/*
 * Reads the tags, the length and the cover picture of a sound file through TagLib. Both public
 * functions go through Open, which quiets the library, turns away whatever is not a regular file
 * and only then lets TagLib parse. ReadAudioTags takes its texts from TagLib's common tag
 * interface, while ReadAudioCover hands the file to CoverOf, which finds the concrete file type
 * and passes its tag to the matching picture reader. The results own their texts and bytes,
 * because the TagLib objects they come from go away when the call returns.
 */
#include "platform/AudioTags.h"

#include <QFile>

#include <sys/stat.h>

#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/aifffile.h>
#include <taglib/opusfile.h>
#include <taglib/tag.h>
#include <taglib/tdebuglistener.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <mutex>

namespace platform {
namespace {

// TagLib tells of every damaged tag on the standard error; a damaged file is simply one without
// tags here.
class QuietListener : public TagLib::DebugListener {
 public:
  void printMessage(const TagLib::String&) override {}
};

// TagLib keeps only the pointer, for the whole process, so the listener is static; call_once lets
// several threads come here at the same time.
void SilenceTagLib() {
  static QuietListener quiet;
  static std::once_flag once;
  std::call_once(once, [] { TagLib::setDebugListener(&quiet); });
}

// stat() looks without opening, so a pipe cannot block here. It follows links: a link to a regular
// file passes, a dangling one does not.
bool IsRegularFile(const QByteArray& name) {
  struct stat info;
  return ::stat(name.constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// to8Bit(true) asks for UTF-8, which fromStdString expects. After trimming, a tag of nothing but
// spaces reads as an empty one.
QString Text(const TagLib::String& text) { return QString::fromStdString(text.to8Bit(true)).trimmed(); }

// A deep copy, since the source bytes belong to a tag that does not outlive the call.
QByteArray Bytes(const TagLib::ByteVector& bytes) {
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::optional<AudioCover> FromId3v2(TagLib::ID3v2::Tag* tag) {
  if (tag == nullptr) return std::nullopt;
  const TagLib::ID3v2::FrameList& frames = tag->frameListMap()["APIC"];
  const TagLib::ID3v2::AttachedPictureFrame* chosen = nullptr;
  for (TagLib::ID3v2::Frame* frame : frames) {
    // A frame filed under this id need not be of the picture class, and then the cast gives null;
    // a picture without data is passed over too.
    auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame);
    if (picture == nullptr || picture->picture().isEmpty()) continue;
    // The first picture with data is held until a front cover replaces it. With a back cover, an
    // empty front cover and a full front cover in that order, the back cover is taken first, the
    // empty one skipped and the last returned.
    if (chosen == nullptr || picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover)
      chosen = picture;
    if (picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover) break;
  }
  if (chosen == nullptr) return std::nullopt;
  return AudioCover{Bytes(chosen->picture()), Text(chosen->mimeType())};
}

// The same choice as in FromId3v2, for the picture class that FLAC files and Xiph comments share.
std::optional<AudioCover> FromPictures(const TagLib::List<TagLib::FLAC::Picture*>& pictures) {
  const TagLib::FLAC::Picture* chosen = nullptr;
  for (const TagLib::FLAC::Picture* picture : pictures) {
    if (picture->data().isEmpty()) continue;
    if (chosen == nullptr || picture->type() == TagLib::FLAC::Picture::FrontCover) chosen = picture;
    if (picture->type() == TagLib::FLAC::Picture::FrontCover) break;
  }
  if (chosen == nullptr) return std::nullopt;
  return AudioCover{Bytes(chosen->data()), Text(chosen->mimeType())};
}

std::optional<AudioCover> FromXiph(TagLib::Ogg::XiphComment* tag) {
  if (tag == nullptr) return std::nullopt;
  return FromPictures(tag->pictureList());
}

QString Mp4MimeType(TagLib::MP4::CoverArt::Format format) {
  switch (format) {
    case TagLib::MP4::CoverArt::JPEG: return QStringLiteral("image/jpeg");
    case TagLib::MP4::CoverArt::PNG: return QStringLiteral("image/png");
    case TagLib::MP4::CoverArt::BMP: return QStringLiteral("image/bmp");
    case TagLib::MP4::CoverArt::GIF: return QStringLiteral("image/gif");
    // An empty type is a valid answer: the picture is still returned, only without a name for its
    // format.
    default: return QString();
  }
}

std::optional<AudioCover> FromMp4(TagLib::MP4::Tag* tag) {
  if (tag == nullptr || !tag->contains("covr")) return std::nullopt;
  // MP4 cover art carries a format but no front or back mark, so the first entry with data wins.
  for (const TagLib::MP4::CoverArt& art : tag->item("covr").toCoverArtList())
    if (!art.data().isEmpty()) return AudioCover{Bytes(art.data()), Mp4MimeType(art.format())};
  return std::nullopt;
}

std::optional<AudioCover> CoverOf(TagLib::File* file) {
  if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file)) return FromId3v2(mpeg->ID3v2Tag());
  if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file)) {
    // The FLAC picture blocks come first; an ID3v2 tag in the same file is asked only when they
    // hold no usable picture. It may be absent, which FromId3v2 takes as no cover.
    if (std::optional<AudioCover> own = FromPictures(flac->pictureList())) return own;
    return FromId3v2(flac->ID3v2Tag());
  }
  if (auto* vorbis = dynamic_cast<TagLib::Ogg::Vorbis::File*>(file)) return FromXiph(vorbis->tag());
  if (auto* opus = dynamic_cast<TagLib::Ogg::Opus::File*>(file)) return FromXiph(opus->tag());
  if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file)) return FromMp4(mp4->tag());
  if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file)) return FromId3v2(wav->ID3v2Tag());
  if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(file)) return FromId3v2(aiff->tag());
  // A type without a branch above has no cover here, though ReadAudioTags may still read its
  // texts.
  return std::nullopt;
}

// Accurate: a variable-rate MP3 without a frame index is measured over its frames, not guessed
// from its first one.
std::optional<TagLib::FileRef> Open(const QString& path, bool withLength) {
  SilenceTagLib();
  const QByteArray name = QFile::encodeName(path);
  if (!IsRegularFile(name)) return std::nullopt;
  // Without withLength TagLib skips the audio properties, and the Accurate style then costs
  // nothing.
  TagLib::FileRef ref(name.constData(), withLength, TagLib::AudioProperties::Accurate);
  // The null test must come first: a null reference has no file to ask for validity.
  if (ref.isNull() || !ref.file()->isValid()) return std::nullopt;
  return ref;
}

}  // namespace

std::optional<AudioTags> ReadAudioTags(const QString& path) {
  const std::optional<TagLib::FileRef> ref = Open(path, true);
  if (!ref) return std::nullopt;
  AudioTags tags;
  if (const TagLib::Tag* tag = ref->tag()) {
    tags.Title = Text(tag->title());
    tags.Artist = Text(tag->artist());
    tags.Album = Text(tag->album());
    tags.Track = static_cast<int>(tag->track());
  }
  // The properties can be missing, and a negative length is raised to 0, the value for not known.
  if (const TagLib::AudioProperties* properties = ref->audioProperties())
    tags.LengthMs = std::max(0, properties->lengthInMilliseconds());
  return tags;
}

std::optional<AudioCover> ReadAudioCover(const QString& path) {
  // A cover needs no length, so the measuring of the stream is left out.
  const std::optional<TagLib::FileRef> ref = Open(path, false);
  if (!ref) return std::nullopt;
  return CoverOf(ref->file());
}

}  // namespace platform

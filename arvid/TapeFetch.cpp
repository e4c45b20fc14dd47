#include "arvid/TapeFetch.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/Files.h"

namespace {

// Page-aligned, as reads and writes of a misaligned buffer cost about half the speed.
constexpr size_t kBufferAlignment = 4096;

}  // namespace

void FetchCounters::Reset() {
  BytesWritten = 0;
  SingleErrors = 0;
  DoubleErrors = 0;
  TripleErrors = 0;
  Retries = 0;
  ZeroedSectors = 0;
}

void TapeFetch::BufferDeleter::operator()(char* bytes) const { std::free(bytes); }

FetchResult TapeFetch::Run() {
  counters_.Reset();
  TapeFileEntry entry;
  if (const int32_t code = driver_.Search(job_.TapePath, &entry)) {
    result_.Outcome = EndedBy(code);
    return result_;
  }
  if (entry.IsDirectory) return result_;
  if (!AllocateBuffer()) {
    memoryShort_();
    return result_;
  }
  const platform::posix::Folder folder(job_.TargetDir);
  platform::posix::UniqueFd target = platform::CreateOwnFileIn(folder, job_.TargetName);
  if (!target) {
    if (errno == EEXIST) result_.Outcome = FetchOutcome::NameTaken;
    return result_;
  }
  nextSector_ = expectSector_ = entry.FirstSector;
  result_.Outcome = CopyFile(entry.Size, target.get());
  driver_.ReadEnd();
  if (result_.Outcome != FetchOutcome::Done) {
    target = platform::posix::UniqueFd();
    folder.Delete(job_.TargetName);
  }
  return result_;
}

// Halving the request down to the smallest one when memory is short.
bool TapeFetch::AllocateBuffer() {
  for (uint32_t sectors = std::max(job_.ChunkSectors, 1u);; sectors /= 2) {
    // aligned_alloc takes only whole multiples of the alignment.
    const size_t bytes = (size_t{sectors} * kSectorBytes + kBufferAlignment - 1) / kBufferAlignment *
                         kBufferAlignment;
    buffer_.reset(static_cast<char*>(std::aligned_alloc(kBufferAlignment, bytes)));
    if (buffer_) {
      chunkSectors_ = sectors;
      return true;
    }
    if (sectors <= kSmallestChunkSectors) return false;
  }
}

FetchOutcome TapeFetch::CopyFile(uint32_t size, int fd) {
  uint32_t requestSectors = chunkSectors_;
  if (job_.FirstChunkSectors > 0) requestSectors = std::min(job_.FirstChunkSectors, chunkSectors_);
  for (uint64_t done = 0; done < size;) {
    const uint64_t bytes = std::min<uint64_t>(uint64_t{requestSectors} * kSectorBytes, size - done);
    requestSectors = std::min(requestSectors * 2, chunkSectors_);
    const FetchOutcome read = ReadRequest(static_cast<uint32_t>(SectorsFor(bytes)));
    if (read != FetchOutcome::Done) return read;
    if (!platform::posix::WriteAll(fd, std::string_view(buffer_.get(), bytes)))
      return FetchOutcome::Failed;
    done += bytes;
    counters_.BytesWritten = static_cast<uint32_t>(done);
  }
  return FetchOutcome::Done;
}

// Fills the buffer's first `sectors` sectors with the sectors from expectSector_ on. Sectors come
// in where they were delivered only when the delivery began at the sector asked for; anything else
// counts as an attempt that gave nothing.
FetchOutcome TapeFetch::ReadRequest(uint32_t sectors) {
  uint32_t filled = 0;
  bool headAfterFilled = false;  // the tape's head stands just after the last sector filled
  attempts_ = 0;
  while (filled < sectors) {
    if (control_.Abort()) return FetchOutcome::Abandoned;
    if (attempts_ > 0 && control_.Stop()) return FetchOutcome::Abandoned;
    const uint32_t wanted = sectors - filled;
    const SectorRead read =
        driver_.Read(buffer_.get() + uint64_t{filled} * kSectorBytes, nextSector_, wanted);
    AddErrors(read.Stats);
    if (IsTapeLevelCode(read.Code)) return EndedBy(read.Code);
    // Any other error (a positioning the deck gave up on, a timeout) says nothing about the
    // sectors after it: what came before it is kept, and its sector is tried again as one that
    // yielded nothing.
    if (read.Code != arvidcode::kOk && read.Code != arvidcode::kPartialRead) result_.Code = read.Code;
    const uint32_t delivered = read.Stats.SectorsDelivered;
    if (delivered > wanted) return FetchOutcome::Failed;  // it wrote beyond what it was given
    if (delivered > 0 && read.Stats.FirstSector == expectSector_) {
      filled += delivered;
      expectSector_ += delivered;
      nextSector_ = expectSector_;
      attempts_ = 0;
      counters_.Retries = 0;
      headAfterFilled = true;
      continue;
    }
    if (TryAgain()) continue;
    if (job_.SkipFile) return FetchOutcome::Failed;
    LoseSector(filled++);
    headAfterFilled = false;
  }
  // The next request goes on where the tape is only when that is where the file goes on; after a
  // sector given up the head still stands at it, so the next one is asked for by its number.
  if (headAfterFilled) nextSector_ = 0;
  return FetchOutcome::Done;
}

FetchOutcome TapeFetch::EndedBy(int32_t code) {
  result_.Code = code;
  return IsTapeLevelCode(code) ? FetchOutcome::TapeLost : FetchOutcome::Failed;
}

// One more attempt on expectSector_, asked for by its number, while the bound allows.
bool TapeFetch::TryAgain() {
  if (++attempts_ > job_.RetryRead) return false;
  counters_.Retries = static_cast<uint16_t>(std::min<uint32_t>(attempts_, UINT16_MAX));
  nextSector_ = expectSector_;
  return true;
}

// The sector at buffer position `at` never came: zeros stand for it, never what an earlier
// request or a delivery from elsewhere left there.
void TapeFetch::LoseSector(uint32_t at) {
  std::memset(buffer_.get() + uint64_t{at} * kSectorBytes, 0, kSectorBytes);
  result_.LostSectors.push_back(expectSector_);
  ++counters_.ZeroedSectors;
  ++expectSector_;
  nextSector_ = expectSector_;
  attempts_ = 0;
  counters_.Retries = 0;
}

void TapeFetch::AddErrors(const ReadStats& stats) {
  counters_.SingleErrors += stats.SingleErrors;
  counters_.DoubleErrors += stats.DoubleErrors;
  counters_.TripleErrors += stats.TripleErrors;
}

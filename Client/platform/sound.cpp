// Handles, volumes and checks common to both sound outputs, and the call log
// of the recording one.
#include "platform/sound.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <memory>

#include "platform/backend.h"
#include "platform/bounded_work.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/sound_device.h"

namespace platform {

namespace {

// Songs and streams share the device's single music slot and its LoadMusic, PlayMusic and
// FreeMusic calls; samples go through the separate sample calls and sound on channels.
enum class Kind { Song, Stream, Sample };

struct Item {
  Kind kind;
  std::string path;
  // Made by LoadMusic or LoadSample according to kind, and must go back through the matching
  // FreeMusic or FreeSample.
  void* native = nullptr;
  // Kept for music, so a volume set before playing is applied when it starts; PlaySample takes its
  // volume per call and leaves this alone.
  int volume = 255;
  bool loop = true;
};

// An effect the output refused, and the version of its file it refused.
struct Refusal {
  FileStamp stamp;
  std::string why;
};

struct SoundState {
  SoundOutput output = SoundOutput::Auto;
  std::unique_ptr<detail::SoundDevice> device;
  // True only while device is set: a failed start and a shutdown both drop the device. Items exist
  // only while this holds, which is why code that has found an item may use the device unchecked.
  bool ready = false;
  bool recording = false;
  std::string error;
  std::map<SoundHandle, Item> items;
  // 0 means failure, so counting starts at 1. Shutdown does not reset it, so a handle kept across
  // a restart finds nothing instead of another item.
  SoundHandle nextHandle = 1;
  // The song or stream last started, 0 for none. It stays set when the music ends by itself, until
  // that item is stopped or freed, other music is started or the output shuts down.
  SoundHandle playingMusic = 0;
  std::vector<void*> retiredSamples;              // freed by the caller, still sounding
  std::map<std::string, Refusal> refusedSamples;  // by path
  std::vector<SoundCall> log;
};

SoundState& S() {
  static SoundState state;
  return state;
}

int ClampVolume(int volume) { return std::clamp(volume, 0, 255); }

// Only a dot after the last slash of either sort counts: "a/Tune.MID" gives ".mid", while
// "music.d/tune" gives an empty text. Only ASCII letters are lowered.
std::string LowerExtension(std::string_view name) {
  size_t slash = name.find_last_of("/\\");
  size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return "";
  std::string ext(name.substr(dot));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

// The log outlives SoundShutdown and grows until ClearSoundCallLog. A volume of -1 marks a call
// that has none.
void Record(std::string action, const std::string& file, int volume, int32_t handle, bool ok) {
  SoundState& s = S();
  if (s.recording) s.log.push_back(SoundCall{std::move(action), file, volume, handle, ok});
}

// The kind must match too, so a stream's handle passed to a song function counts as unknown. The
// pointer holds until that item is erased.
Item* Find(SoundHandle handle, Kind kind) {
  auto it = S().items.find(handle);
  if (it == S().items.end() || it->second.kind != kind) return nullptr;
  return &it->second;
}

// Samples whose sound has ended can go now.
void SweepRetired() {
  SoundState& s = S();
  if (!s.device) return;
  auto& retired = s.retiredSamples;
  for (size_t i = 0; i < retired.size();) {
    if (s.device->SampleInUse(retired[i])) {
      ++i;
      continue;
    }
    s.device->FreeSample(retired[i]);
    // The last entry fills the gap and i stays put, so the moved entry is examined next.
    retired[i] = retired.back();
    retired.pop_back();
  }
}

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::Song: return "song";
    case Kind::Stream: return "stream";
    case Kind::Sample: return "sample";
  }
  return "sound";
}

// Expects the lower-case extension with its dot. Streams and samples share the second list.
bool KindTakes(Kind kind, std::string_view ext) {
  static const std::string_view songs[] = {".mid", ".mod", ".s3m"};
  static const std::string_view streams[] = {".wav", ".mp3", ".ogg", ".wma"};
  if (kind == Kind::Song) return std::find(std::begin(songs), std::end(songs), ext) != std::end(songs);
  return std::find(std::begin(streams), std::end(streams), ext) != std::end(streams);
}

// Returns 0 on failure, with the reason in the error text and a failed entry in the log. The cheap
// checks come first, so a file is decoded only after its existence, extension and kind have
// passed.
SoundHandle Load(Kind kind, const std::string& path, bool loop) {
  SoundState& s = S();
  SweepRetired();
  const char* action = kind == Kind::Song ? "LoadSong" : kind == Kind::Stream ? "OpenStream" : "LoadSample";
  auto fail = [&](const std::string& why) {
    s.error = "Cannot play \"" + path + "\": " + why + ".";
    Record(action, path, -1, 0, false);
    return SoundHandle{0};
  };
  if (!s.ready) return fail("the sound output is not started");
  struct stat st {};
  // stat follows links, so a link to a regular file passes, while a folder or a pipe is refused
  // here.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return fail("the file does not exist");
  std::string ext = LowerExtension(path);
  std::string why;
  if (ext.empty()) return fail("a file without an extension cannot be told apart");
  if (!s.device->Decodes(ext, why)) return fail(why);
  if (!KindTakes(kind, ext)) return fail(ext + " files are not played as a " + KindName(kind));
  // An effect refused before is refused again without being read until its
  // file changes: the server may name it again and again, and every read
  // would cost the window thread up to the whole decoding budget. A refusal
  // of a file changed a moment before (a second change within the file
  // system's time step would not show in its stamp) is read once more when
  // the file has settled.
  FileStamp stamp;
  // The stamp is taken before decoding. If the file is replaced meanwhile, the remembered refusal
  // carries the older stamp and the new content gets its own try.
  if (kind == Kind::Sample) {
    stamp = StampDiskFile(path);
    const auto refused = s.refusedSamples.find(path);
    if (refused != s.refusedSamples.end()) {
      const FileStamp& then = refused->second.stamp;
      // With an unchanged file, a refusal whose stamp was not Recent holds for good. One stamped
      // Recent holds only while the new stamp is Recent as well; after that the entry is dropped
      // and the file read again.
      if (then.SameFileVersion(stamp) && (!then.Recent || stamp.Recent)) return fail(refused->second.why);
      s.refusedSamples.erase(refused);
    }
  }
  // While an earlier file is still being decoded, the output refuses a load
  // for the moment only.
  const bool busy = detail::AbandonedWorkers() > 0;
  void* native = kind == Kind::Sample ? s.device->LoadSample(path, why) : s.device->LoadMusic(path, why);
  if (native == nullptr) {
    // A file the output refused (damaged, hostile, too slow to decode) is
    // skipped; the log says which and why.
    if (why.empty()) why = "the file cannot be decoded";
    // This also sets the error text, which the log line below then uses.
    const SoundHandle none = fail(why);
    LogProblem(s.error);
    // Refusals met while busy may say nothing about the file, so they are not remembered. Music is
    // never remembered and is tried afresh on each load.
    if (kind == Kind::Sample && !busy && stamp.Exists) s.refusedSamples[path] = Refusal{stamp, why};
    return none;
  }
  SoundHandle handle = s.nextHandle++;
  s.items.emplace(handle, Item{kind, path, native, 255, loop});
  s.error.clear();
  Record(action, path, -1, handle, true);
  return handle;
}

bool PlayMusicItem(Kind kind, SoundHandle handle) {
  SoundState& s = S();
  const char* action = kind == Kind::Song ? "PlaySong" : "PlayStream";
  Item* item = Find(handle, kind);
  if (item == nullptr || !s.ready) {
    Record(action, "", -1, handle, false);
    return false;
  }
  // Only one song or stream sounds at a time, so starting a stream ends a playing song. Starting
  // the same handle again goes straight to PlayMusic.
  if (s.playingMusic != 0 && s.playingMusic != handle) s.device->HaltMusic();
  std::string why;
  bool ok = s.device->PlayMusic(item->native, item->loop, item->volume, why);
  s.playingMusic = ok ? handle : 0;
  if (!ok) s.error = "Cannot play \"" + item->path + "\": " + why + ".";
  Record(action, item->path, item->volume, handle, ok);
  return ok;
}

void SetMusicItemVolume(Kind kind, SoundHandle handle, int volume) {
  SoundState& s = S();
  Item* item = Find(handle, kind);
  if (item == nullptr) return;
  // Stored even when the item is not playing; 300 becomes 255 and -5 becomes 0.
  item->volume = ClampVolume(volume);
  if (s.playingMusic == handle) s.device->SetMusicVolume(item->volume);
  Record(kind == Kind::Song ? "SetSongVolume" : "SetStreamVolume", item->path, item->volume, handle, true);
}

void StopMusicItem(Kind kind, SoundHandle handle) {
  SoundState& s = S();
  Item* item = Find(handle, kind);
  if (item == nullptr) return;
  if (s.playingMusic == handle) {
    s.device->HaltMusic();
    s.playingMusic = 0;
  }
  Record(kind == Kind::Song ? "StopSong" : "StopStream", item->path, -1, handle, true);
}

void FreeMusicItem(Kind kind, SoundHandle handle) {
  SoundState& s = S();
  Item* item = Find(handle, kind);
  if (item == nullptr) return;
  // Playback is halted before the native object is freed, so the device is not left playing from
  // it.
  if (s.playingMusic == handle) {
    s.device->HaltMusic();
    s.playingMusic = 0;
  }
  // Logged before the erase, because the path belongs to the item.
  Record(kind == Kind::Song ? "FreeSong" : "CloseStream", item->path, -1, handle, true);
  s.device->FreeMusic(item->native);
  s.items.erase(handle);
}

}  // namespace

// Read by SoundInit alone, so a change while the output runs waits for a shutdown and a new start.
void SetSoundOutput(SoundOutput output) { S().output = output; }

// When already started, this returns true and ignores the new rate and channel count.
bool SoundInit(int mixRateHz, int channels) {
  SoundState& s = S();
  if (s.ready) {
    Record("Init", "", -1, 0, true);
    return true;
  }
  // Settled before the start, so that a failed Init is logged as well. Auto records only on the
  // headless backend.
  s.recording = s.output == SoundOutput::Recording ||
                (s.output == SoundOutput::Auto && CurrentBackend() == BackendKind::Headless);
  s.device = s.recording ? detail::MakeRecordingDevice() : detail::MakeMixerDevice();
  std::string why;
  s.ready = s.device->Start(mixRateHz, channels, why);
  if (s.ready) {
    s.error.clear();
  } else {
    s.error = why;
    s.device.reset();
  }
  Record("Init", "", -1, 0, s.ready);
  return s.ready;
}

void SoundShutdown() {
  SoundState& s = S();
  if (!s.ready) return;
  s.device->HaltMusic();
  s.playingMusic = 0;
  for (auto& [handle, item] : s.items) {
    if (item.kind == Kind::Sample) s.device->FreeSample(item.native);
    else s.device->FreeMusic(item.native);
  }
  s.items.clear();
  // Stopping the output halts every channel, so retired samples can go.
  s.device->Stop();
  for (void* sample : s.retiredSamples) s.device->FreeSample(sample);
  s.retiredSamples.clear();
  // After a restart every effect is tried again, whatever was refused before.
  s.refusedSamples.clear();
  s.device.reset();
  s.ready = false;
  // The recording flag is still set here, so the shutdown itself reaches the log.
  Record("Shutdown", "", -1, 0, true);
}

bool SoundIsReady() { return S().ready; }

std::string SoundError() { return S().error; }

std::string SoundStatus() {
  SoundState& s = S();
  if (!s.ready) return "Sound: not started" + (s.error.empty() ? std::string() : " (" + s.error + ")");
  std::string text = "Sound: " + s.device->Describe();
  std::string missing;
  for (std::string_view ext : {".mid", ".mod", ".s3m", ".wav", ".mp3", ".ogg", ".wma"}) {
    std::string why;
    if (!s.device->Decodes(ext, why)) missing += (missing.empty() ? "" : ", ") + std::string(ext);
  }
  text += missing.empty() ? "; every music and effect format can be played" : "; cannot play " + missing + " files";
  return text;
}

// Judges by the extension alone and never looks at the disk, so true does not promise that the
// file exists or decodes.
bool SoundCanPlay(std::string_view fileName) {
  SoundState& s = S();
  std::string why;
  std::string ext = LowerExtension(fileName);
  return s.ready && !ext.empty() && s.device->Decodes(ext, why);
}

// Songs always loop; for streams the caller decides.
SoundHandle LoadSong(const std::string& path) { return Load(Kind::Song, path, true); }
bool PlaySong(SoundHandle song) { return PlayMusicItem(Kind::Song, song); }
void SetSongVolume(SoundHandle song, int volume) { SetMusicItemVolume(Kind::Song, song, volume); }
void StopSong(SoundHandle song) { StopMusicItem(Kind::Song, song); }
void FreeSong(SoundHandle song) { FreeMusicItem(Kind::Song, song); }

SoundHandle OpenStream(const std::string& path, bool loop) { return Load(Kind::Stream, path, loop); }
bool PlayStream(SoundHandle stream) { return PlayMusicItem(Kind::Stream, stream); }
void SetStreamVolume(SoundHandle stream, int volume) { SetMusicItemVolume(Kind::Stream, stream, volume); }
void StopStream(SoundHandle stream) { StopMusicItem(Kind::Stream, stream); }
void CloseStream(SoundHandle stream) { FreeMusicItem(Kind::Stream, stream); }

SoundHandle LoadSample(const std::string& path) { return Load(Kind::Sample, path, false); }

// Returns the channel, for use with SetChannelVolume, or -1 when the handle is unknown or the
// device did not play it. Failures are logged too.
int PlaySample(SoundHandle sample, int volume) {
  SoundState& s = S();
  SweepRetired();
  Item* item = Find(sample, Kind::Sample);
  int channel = -1;
  if (item != nullptr && s.ready) channel = s.device->PlaySample(item->native, ClampVolume(volume));
  Record("PlaySample", item != nullptr ? item->path : "", ClampVolume(volume), sample, channel >= 0);
  return channel;
}

void SetChannelVolume(int channel, int volume) {
  SoundState& s = S();
  if (!s.ready || channel < 0) return;
  s.device->SetChannelVolume(channel, ClampVolume(volume));
  // The log entry's handle field carries the channel number here.
  Record("SetChannelVolume", "", ClampVolume(volume), channel, true);
}

// The handle is dead at once, but a sample still sounding keeps its memory on the retired list
// until a later sweep finds it finished.
void FreeSample(SoundHandle sample) {
  SoundState& s = S();
  Item* item = Find(sample, Kind::Sample);
  if (item == nullptr) return;
  Record("FreeSample", item->path, -1, sample, true);
  if (s.device->SampleInUse(item->native)) s.retiredSamples.push_back(item->native);
  else s.device->FreeSample(item->native);
  s.items.erase(sample);
  SweepRetired();
}

bool MusicIsPlaying() {
  SoundState& s = S();
  // The handle alone is not enough, as it stays set after music ends by itself; the device is
  // asked as well.
  return s.ready && s.playingMusic != 0 && s.device->MusicPlaying();
}

std::vector<SoundCall> SoundCallLog() { return S().log; }
void ClearSoundCallLog() { S().log.clear(); }

}  // namespace platform

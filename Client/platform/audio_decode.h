// Inside the sound module: music in Windows Media Audio files, which the
// mixer cannot read, decoded whole with libavformat and libavcodec into
// PCM the mixer can play.
#pragma once

#include <cstddef>
#include <string>

namespace platform::detail {

// Whether this build can decode WMA files.
bool WmaDecodingAvailable();

// Decodes the WMA file at `path` (an ASF container; nothing else is
// accepted, whatever the file's name) into `wave`: a RIFF WAVE image of
// signed 16-bit samples at `rate` Hz with `channels` channels (1 or 2),
// converted from whatever the file holds. False with a reason in `error`
// when the file cannot be read, holds no audio or decodes to nothing, or
// when the sound would be larger than `maxPcmBytes`.
bool DecodeWmaToWave(const std::string& path, int rate, int channels, std::string& wave, std::string& error,
                     std::size_t maxPcmBytes = std::size_t{512} << 20);

}  // namespace platform::detail

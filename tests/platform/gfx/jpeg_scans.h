// JPEG files made scan by scan: a frame of any size, then the scans given,
// each with the least data that makes the decoder go over all its blocks.
// With Huffman coding every DC difference is 0 (one bit a block) and every
// AC band ends at once (end-of-band runs of 32767 blocks); with arithmetic
// coding a scan has no data at all. So a file of many scans over a large
// picture takes a few kilobytes, and decodes to plain grey.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/picture_bytes.h"

namespace jpeg_scans {

struct Scan {
  std::vector<int> components;  // indexes into the frame's components
  int first = 0, last = 63;     // the band
  int high = 0, low = 0;        // successive approximation
};

struct Frame {
  uint32_t width = 0, height = 0;
  int components = 1;  // 1 grey, 3 colour (4:2:0), 4 CMYK
  bool progressive = true;
  bool arithmetic = false;
};

// Blocks of each component, as the decoder counts them (the first colour
// component at twice the resolution of the others both ways).
inline std::vector<uint64_t> ComponentBlocks(const Frame& f) {
  std::vector<uint64_t> blocks;
  for (int c = 0; c < f.components; ++c) {
    const bool half = f.components == 3 && c > 0;
    const uint64_t w = half ? (f.width + 1) / 2 : f.width, h = half ? (f.height + 1) / 2 : f.height;
    blocks.push_back(((w + 7) / 8) * ((h + 7) / 8));
  }
  return blocks;
}

inline std::string File(const Frame& f, const std::vector<Scan>& scans, size_t extraData = 0) {
  using picture_bytes::Put16Be;
  std::string b("\xFF\xD8", 2);
  b += std::string("\xFF\xDB\x00\x43\x00", 5) + std::string(64, '\x01');
  b += f.progressive ? (f.arithmetic ? std::string("\xFF\xCA", 2) : std::string("\xFF\xC2", 2))
                     : (f.arithmetic ? std::string("\xFF\xC9", 2) : std::string("\xFF\xC0", 2));
  Put16Be(b, static_cast<uint32_t>(8 + 3 * f.components));
  b += '\x08';
  Put16Be(b, f.height);
  Put16Be(b, f.width);
  b += static_cast<char>(f.components);
  for (int c = 0; c < f.components; ++c) {
    b += static_cast<char>(c + 1);
    b += f.components == 3 && c == 0 ? '\x22' : '\x11';
    b += '\0';
  }
  if (!f.arithmetic) {
    // DC: one code, 0, for "no difference"; AC: one code, 0, for an
    // end-of-band run of 16384 + its 14 extra bits.
    b += std::string("\xFF\xC4\x00\x14\x00\x01", 6) + std::string(15, '\0') + std::string(1, '\0');
    b += std::string("\xFF\xC4\x00\x14\x10\x01", 6) + std::string(15, '\0') + std::string(1, '\xE0');
  }
  const std::vector<uint64_t> blocks = ComponentBlocks(f);
  for (const Scan& s : scans) {
    Put16Be(b, 0xFFDA);
    Put16Be(b, static_cast<uint32_t>(6 + 2 * s.components.size()));
    b += static_cast<char>(s.components.size());
    uint64_t scanBlocks = 0;
    for (const int c : s.components) {
      b += static_cast<char>(c + 1);
      b += '\0';
      scanBlocks += blocks[static_cast<size_t>(c)];
    }
    b += static_cast<char>(s.first);
    b += static_cast<char>(s.last);
    b += static_cast<char>(s.high << 4 | s.low);
    if (f.arithmetic) {
      b += std::string(extraData, '\0');
      continue;
    }
    if (s.first == 0) {
      // A DC scan, or a sequential one: a bit for each block (padding to
      // whole units included).
      b += std::string((scanBlocks * 2 + 8192) / 8 + extraData, '\0');
      continue;
    }
    std::string bits;
    for (uint64_t run = 0; run < (scanBlocks + 32766) / 32767; ++run) bits += "0" + std::string(14, '1');
    bits += std::string((8 - bits.size() % 8) % 8, '1');
    for (size_t i = 0; i < bits.size(); i += 8) {
      const char byte = static_cast<char>(std::stoi(bits.substr(i, 8), nullptr, 2));
      b += byte;
      if (byte == '\xFF') b += '\0';
    }
    b += std::string(extraData, '\0');
  }
  return b + std::string("\xFF\xD9", 2);
}

// The scans of the library's standard progressive script (cjpeg
// -progressive), for grey, colour or CMYK.
inline std::vector<Scan> StandardScript(int components) {
  std::vector<int> all;
  for (int c = 0; c < components; ++c) all.push_back(c);
  if (components == 1) {
    return {{{0}, 0, 0, 0, 1},  {{0}, 1, 5, 0, 2}, {{0}, 6, 63, 0, 2},
            {{0}, 1, 63, 2, 1}, {{0}, 0, 0, 1, 0}, {{0}, 1, 63, 1, 0}};
  }
  if (components == 3) {
    return {{all, 0, 0, 0, 1},  {{0}, 1, 5, 0, 2}, {{2}, 1, 63, 0, 1}, {{1}, 1, 63, 0, 1}, {{0}, 6, 63, 0, 2},
            {{0}, 1, 63, 2, 1}, {all, 0, 0, 1, 0}, {{2}, 1, 63, 1, 0}, {{1}, 1, 63, 1, 0}, {{0}, 1, 63, 1, 0}};
  }
  std::vector<Scan> scans = {{all, 0, 0, 0, 1}};
  for (const Scan& band : std::vector<Scan>{{{}, 1, 5, 0, 2}, {{}, 6, 63, 0, 2}, {{}, 1, 63, 2, 1}}) {
    for (int c = 0; c < components; ++c) scans.push_back({{c}, band.first, band.last, band.high, band.low});
  }
  scans.push_back({all, 0, 0, 1, 0});
  for (int c = 0; c < components; ++c) scans.push_back({{c}, 1, 63, 1, 0});
  return scans;
}

// A grey picture's first DC scan and first AC scan, then `refinements`
// refinements of the whole AC band (the same bit again and again: the
// decoder only warns of that, and goes over every block each time).
inline std::vector<Scan> Refinements(int refinements) {
  std::vector<Scan> scans = {{{0}, 0, 0, 0, 0}, {{0}, 1, 63, 0, 1}};
  for (int i = 0; i < refinements; ++i) scans.push_back({{0}, 1, 63, 1, 0});
  return scans;
}

// A grey picture's first DC scan, then `count` first scans of the whole AC
// band (the same band again and again, which the decoder only warns of; with
// the band ended at once in every block, each costs it little).
inline std::vector<Scan> RepeatedBands(int count) {
  std::vector<Scan> scans = {{{0}, 0, 0, 0, 0}};
  for (int i = 0; i < count; ++i) scans.push_back({{0}, 1, 63, 0, 0});
  return scans;
}

// One sequential scan of every component.
inline std::vector<Scan> Sequential(int components) {
  Scan scan;
  for (int c = 0; c < components; ++c) scan.components.push_back(c);
  return {scan};
}

}  // namespace jpeg_scans

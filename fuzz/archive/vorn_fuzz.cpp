// Feeds arbitrary bytes to the four exports, as the archive itself, as the
// source and as the target of a merge, and as the archive of a repack, and
// checks what must hold whatever the bytes:
//  - the reading exports never change the file;
//  - a merge into a good target leaves a target that still opens;
//  - a merge into a damaged target that fails leaves it byte for byte;
//  - a repack that fails leaves the archive byte for byte, one that works
//    leaves an archive that opens and no temporary file.
// Inputs whose first byte is odd are a structured form (header, data area,
// uncompressed table) that the harness compresses, so that the fuzzer gets
// past the zlib stream and into the table and the copying code.
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "vorn.h"

namespace {

std::string gDir;

std::string PathOf(const char* name) { return gDir + "/" + name; }

void Put(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

void PutLe32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

std::string Structured(const uint8_t* data, size_t size) {
    // flags, 46 header bytes, u16 data length, data, table
    if (size < 1 + 46 + 2) return std::string(reinterpret_cast<const char*>(data), size);
    uint8_t flags = data[0];
    std::string header(reinterpret_cast<const char*>(data + 1), 46);
    size_t dataLength = data[47] | (size_t(data[48]) << 8);
    size_t at = 49;
    if (dataLength > size - at) dataLength = size - at;
    std::string area(reinterpret_cast<const char*>(data + at), dataLength);
    at += dataLength;
    std::string table(reinterpret_cast<const char*>(data + at), size - at);
    if (flags & 2) std::memcpy(header.data(), "Master of Magic", 16);
    if (flags & 4) {
        std::string v;
        PutLe32(v, 0x200);
        header.replace(42, 4, v);
    }
    if (flags & 8) {
        std::string offset;
        PutLe32(offset, uint32_t(area.size()));
        header.replace(30, 4, offset);
    }
    if (flags & 16) {  // count the records the table holds
        uint32_t records = 0;
        for (size_t p = 0; p < table.size();) {
            size_t nul = table.find('\0', p);
            if (nul == std::string::npos || table.size() - nul < 18) break;
            ++records;
            p = nul + 18;
        }
        std::string count;
        PutLe32(count, records + 7);
        header.replace(38, 4, count);
    }
    uLongf packedLength = compressBound(table.size());
    std::string packed(packedLength, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &packedLength, reinterpret_cast<const Bytef*>(table.data()),
             table.size());
    packed.resize(packedLength);
    std::string file = header + area;
    PutLe32(file, uint32_t(packed.size()));
    PutLe32(file, (flags & 32) ? uint32_t(table.size() / 2) : uint32_t(table.size()));
    return file + packed;
}

// A small good archive: "data" and one file entry.
std::string GoodArchive() {
    std::string file("Master of Magic\0", 16);
    for (char c = 1; c <= 14; ++c) file.push_back(c);
    PutLe32(file, 5);
    PutLe32(file, 0);
    PutLe32(file, 9);
    PutLe32(file, 0x200);
    file += "hello";
    std::string table;
    auto record = [&](const std::string& name, uint32_t c, uint32_t s, uint32_t u, uint8_t f, uint32_t o) {
        table += name;
        table.push_back('\0');
        PutLe32(table, c);
        PutLe32(table, s);
        PutLe32(table, u);
        table.push_back(static_cast<char>(f));
        PutLe32(table, o);
    };
    record("data", 1097, 1812, 1372, 2, 1326);
    record("hello.txt", 5, 5, 5, 1, 0);
    uLongf packedLength = compressBound(table.size());
    std::string packed(packedLength, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &packedLength, reinterpret_cast<const Bytef*>(table.data()),
             table.size());
    packed.resize(packedLength);
    PutLe32(file, uint32_t(packed.size()));
    PutLe32(file, uint32_t(table.size()));
    return file + packed;
}

int32_t Progress() { return 0; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/dev/shm/vorn-fuzz-XXXXXX";
    if (!::mkdtemp(pattern)) std::abort();
    gDir = pattern;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes =
        (size > 0 && (data[0] & 1)) ? Structured(data, size) : std::string(reinterpret_cast<const char*>(data), size);
    static const std::string good = GoodArchive();
    const std::string archive = PathOf("archive");
    const std::string target = PathOf("target");
    const std::string temp = PathOf("temp");
    Put(archive, bytes);

    int32_t version = VORN_CheckVersion(archive.c_str());
    int32_t count = VORN_GetFileCount(archive.c_str());
    Check(version == 512 || (version >= 2 && version <= 5), "version result");
    Check(version == 512 || count == version, "the two reading exports disagree");
    Check(Get(archive) == bytes, "reading changed the file");

    // The input as the source of a merge into a good target.
    Put(target, good);
    int32_t merged = VORN_Fusion(archive.c_str(), target.c_str(), Progress);
    Check(merged >= 1 && merged <= 5, "merge result");
    Check(VORN_CheckVersion(target.c_str()) == 512, "target no longer opens");
    if (merged != 1) Check(Get(target) == good, "failed merge changed the target");
    Check(Get(archive) == bytes, "merge changed its source");

    // The input as the target of a merge.
    Put(target, good);
    merged = VORN_Fusion(target.c_str(), archive.c_str(), nullptr);
    if (merged != 1) Check(Get(archive) == bytes, "failed merge changed a damaged target");
    else Check(VORN_CheckVersion(archive.c_str()) == 512, "merged target does not open");

    // The input repacked.
    Put(archive, bytes);
    int32_t repacked = VORN_Repack(archive.c_str(), temp.c_str(), Progress);
    Check(repacked >= 1 && repacked <= 5, "repack result");
    if (repacked != 1) {
        Check(Get(archive) == bytes, "failed repack changed the archive");
    } else {
        Check(VORN_CheckVersion(archive.c_str()) == 512, "repacked archive does not open");
        Check(::access(temp.c_str(), F_OK) != 0, "temporary file left behind");
    }
    ::unlink(temp.c_str());
    return 0;
}

/* Loads the shared library as an outside program would and checks that its
 * dynamic symbol table defines exactly the four functions, and that they
 * can be found and called. Compiled as C to prove the header is C. */
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vorn.h"

/* Checks a shared library twice: first by reading its ELF file without loading it, then by loading
   it and calling what dlsym finds. The two passes are independent, and each reports through Fail,
   which counts instead of stopping, so one run shows as many faults as it can. The count in
   failures decides the exit status. The names in this table are the complete list that the symbol
   pass accepts. */
static const char *const kExpected[] = {"VORN_CheckVersion", "VORN_Fusion", "VORN_GetFileCount", "VORN_Repack"};
/* An enum, because C does not take a const int as a constant expression, and the initialized array
   seen needs a constant size. */
enum { kExpectedCount = 4 };

static int failures = 0;

static void Fail(const char *what, const char *detail) {
    fprintf(stderr, "FAIL: %s %s\n", what, detail ? detail : "");
    ++failures;
}

/* Lists the defined global symbols of the .dynsym section. */
static void CheckDynamicSymbols(const char *path) {
    int fd = open(path, O_RDONLY);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0) {
        Fail("cannot open", path);
        return;
    }
    const unsigned char *image = mmap(NULL, (size_t)info.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
    /* The mapping outlives the descriptor, so the file can be closed before the image is read. */
    close(fd);
    if (image == MAP_FAILED) {
        Fail("cannot map", path);
        return;
    }
    const Elf64_Ehdr *eh = (const Elf64_Ehdr *)image;
    /* The class is checked before any other header field is used, since the Elf64 structures fit
       only a 64-bit file. */
    if (memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0 || eh->e_ident[EI_CLASS] != ELFCLASS64) {
        Fail("not a 64-bit ELF file", path);
        return;
    }
    const Elf64_Shdr *sections = (const Elf64_Shdr *)(image + eh->e_shoff);
    int seen[kExpectedCount] = {0, 0, 0, 0};
    int found = 0;
    for (int i = 0; i < eh->e_shnum; ++i) {
        if (sections[i].sh_type != SHT_DYNSYM) continue;
        const Elf64_Sym *symbols = (const Elf64_Sym *)(image + sections[i].sh_offset);
        /* For a SHT_DYNSYM section, sh_link is the index of the string table that holds its names;
           st_name is an offset into that table. */
        const char *names = (const char *)(image + sections[sections[i].sh_link].sh_offset);
        size_t count = sections[i].sh_size / sizeof(Elf64_Sym);
        for (size_t s = 0; s < count; ++s) {
            unsigned char bind = ELF64_ST_BIND(symbols[s].st_info);
            /* Undefined symbols are imports, not exports. Weak definitions count as well as global
               ones, because other programs can bind to both. */
            if (symbols[s].st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
            const char *name = names + symbols[s].st_name;
            int known = 0;
            for (int k = 0; k < kExpectedCount; ++k) {
                if (strcmp(name, kExpected[k]) == 0) {
                    ++seen[k];
                    known = 1;
                }
            }
            if (!known) Fail("unexpected exported symbol", name);
            ++found;
        }
    }
    for (int k = 0; k < kExpectedCount; ++k) {
        /* A name must be defined exactly once, so a second definition fails here too. Without a
           .dynsym section, seen stays zero and all four names are reported. */
        if (seen[k] != 1) Fail("missing export", kExpected[k]);
    }
    if (found != kExpectedCount) Fail("wrong number of exports", NULL);
    munmap((void *)image, (size_t)info.st_size);
}

typedef int32_t (*PathFunction)(const char *);
typedef int32_t (*TwoPathFunction)(const char *, const char *, ProgressCallback);

static void CheckCalls(const char *path) {
    /* RTLD_NOW resolves the library's undefined functions here, so a missing one fails the load
       and not a later call. RTLD_LOCAL keeps its symbols out of the global scope; they are reached
       through the handle. */
    void *library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        Fail("dlopen failed", dlerror());
        return;
    }
    PathFunction check = (PathFunction)dlsym(library, "VORN_CheckVersion");
    PathFunction count = (PathFunction)dlsym(library, "VORN_GetFileCount");
    TwoPathFunction fusion = (TwoPathFunction)dlsym(library, "VORN_Fusion");
    TwoPathFunction repack = (TwoPathFunction)dlsym(library, "VORN_Repack");
    /* Nothing is called unless all four were found, as a call through a null pointer would end the
       program without a report. */
    if (!check || !count || !fusion || !repack) {
        Fail("dlsym did not find every export", NULL);
    } else {
        /* The library itself is no archive: bad header. A missing path: 5. */
        if (check(path) != 3) Fail("VORN_CheckVersion on a non-archive", NULL);
        if (count("/nonexistent/vorn/archive") != 5) Fail("VORN_GetFileCount on a missing file", NULL);
        if (fusion(NULL, NULL, NULL) != 5) Fail("VORN_Fusion with null paths", NULL);
        if (repack("/nonexistent/vorn/archive", NULL, NULL) != 5) Fail("VORN_Repack on a missing file", NULL);
    }
    /* This is the mangled name of a C++ member function, vorn::Archive::Open, which must stay
       hidden from dlsym. */
    if (dlsym(library, "_ZN4vorn7Archive4OpenEPKcS2_") != NULL) Fail("internal symbol reachable", NULL);
    dlclose(library);
}

int main(int argc, char **argv) {
    /* Wrong usage exits with 2, to tell it from a failed check, which exits with 1. */
    if (argc != 2) {
        fprintf(stderr, "usage: %s path/to/libVORN.so\n", argv[0]);
        return 2;
    }
    CheckDynamicSymbols(argv[1]);
    CheckCalls(argv[1]);
    if (failures == 0) printf("libVORN exports exactly the four functions\n");
    return failures == 0 ? 0 : 1;
}

// What libstrov.so offers and needs, read from its ELF dynamic section: exactly the ten STROV_ functions,
// and no library but libc and zlib.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <set>
#include <string>

namespace {

struct DynamicInfo {
    std::set<std::string> defined;   // global symbols the library defines
    std::set<std::string> needed;    // DT_NEEDED entries
};

template <typename T>
T At(const std::string &file, uint64_t offset) {
    if (offset > file.size() || sizeof(T) > file.size() - offset) throw std::runtime_error("truncated ELF file");
    T value;
    memcpy(&value, file.data() + offset, sizeof value);
    return value;
}

std::string StringAt(const std::string &file, uint64_t table, uint64_t index) {
    return std::string(file.c_str() + table + index);
}

DynamicInfo ReadDynamic(const std::string &path) {
    std::string file;
    if (FILE *in = fopen(path.c_str(), "rb")) {
        char buffer[65536];
        for (size_t count; (count = fread(buffer, 1, sizeof buffer, in)) > 0;) file.append(buffer, count);
        fclose(in);
    }
    auto header = At<Elf64_Ehdr>(file, 0);
    if (memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) {
        throw std::runtime_error(path + " is no 64-bit ELF file");
    }
    DynamicInfo info;
    for (unsigned i = 0; i < header.e_shnum; i++) {
        auto section = At<Elf64_Shdr>(file, header.e_shoff + uint64_t{i} * header.e_shentsize);
        if (section.sh_type != SHT_DYNSYM && section.sh_type != SHT_DYNAMIC) continue;
        auto strings = At<Elf64_Shdr>(file, header.e_shoff + uint64_t{section.sh_link} * header.e_shentsize);
        for (uint64_t at = section.sh_offset; at + section.sh_entsize <= section.sh_offset + section.sh_size;
             at += section.sh_entsize) {
            if (section.sh_type == SHT_DYNSYM) {
                auto symbol = At<Elf64_Sym>(file, at);
                int binding = ELF64_ST_BIND(symbol.st_info);
                if (symbol.st_shndx != SHN_UNDEF && (binding == STB_GLOBAL || binding == STB_WEAK)) {
                    info.defined.insert(StringAt(file, strings.sh_offset, symbol.st_name));
                }
            } else {
                auto entry = At<Elf64_Dyn>(file, at);
                if (entry.d_tag == DT_NEEDED) info.needed.insert(StringAt(file, strings.sh_offset, entry.d_un.d_val));
            }
        }
    }
    return info;
}

TEST(SharedLibrary, ExportsExactlyTheElevenFunctions) {
    DynamicInfo info = ReadDynamic(STROV_LIBRARY_FILE);
    std::set<std::string> expected = {
        "STROV_MemAlloc",          "STROV_MemFree",           "STROV_StringDup",
        "STROV_ParseManifest",     "STROV_FreeManifest",      "STROV_ManifestModuleAttributes",
        "STROV_ManifestAgentAttributes",
        "STROV_ValidVersionString", "STROV_AcceptableRelease", "STROV_ExactVersionId",
        "STROV_JarUnpackFile",
    };
    EXPECT_EQ(info.defined, expected);
}

// zlib is opened when an entry is first read, so that a start that reads no JAR does not load it.
TEST(SharedLibrary, NeedsOnlyLibcAtStart) {
    DynamicInfo info = ReadDynamic(STROV_LIBRARY_FILE);
#ifdef STROV_SANITIZED
    // A sanitized build also needs the sanitizers' run-time libraries, and nothing else.
    info.needed.erase("libasan.so.8");
    info.needed.erase("libubsan.so.1");
#endif
    EXPECT_EQ(info.needed, (std::set<std::string>{"libc.so.6"}));
}

}  // namespace

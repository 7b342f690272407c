#pragma once
// Archives made for the extraction tests with libzip: regular entries, folders and links, with
// any name (hostile ones included).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace migration_test {

struct Entry {
  std::string name;
  std::string content;
  enum class Kind { File, Folder, Link } kind = Kind::File;  // a link's content is its target
};

inline void WriteZip(const std::filesystem::path& path, const std::vector<Entry>& entries) {
  std::filesystem::create_directories(path.parent_path());
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(zip, nullptr) << "zip_open " << error;
  // libzip reads the bytes when it writes the archive: they stay alive until zip_close.
  std::vector<std::unique_ptr<std::string>> buffers;
  for (const auto& e : entries) {
    if (e.kind == Entry::Kind::Folder) {
      ASSERT_GE(zip_dir_add(zip, e.name.c_str(), ZIP_FL_ENC_UTF_8), 0) << e.name;
      continue;
    }
    buffers.push_back(std::make_unique<std::string>(e.content));
    zip_source_t* source = zip_source_buffer_create(buffers.back()->data(), buffers.back()->size(), 0, nullptr);
    ASSERT_NE(source, nullptr);
    const zip_int64_t index = zip_file_add(zip, e.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(index, 0) << e.name << ": " << zip_strerror(zip);
    if (e.kind == Entry::Kind::Link)
      zip_file_set_external_attributes(zip, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                       static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
  }
  ASSERT_EQ(zip_close(zip), 0);
}

}  // namespace migration_test

#pragma once
// libzip, loaded the first time an archive is read. Only installing an update reads one, so start-up maps neither
// libzip nor the libcrypto and libbz2 it brings along.
#include <zip.h>

namespace base::zip {

struct ZipLibrary {
  void (*error_init)(zip_error_t* error);
  void (*error_fini)(zip_error_t* error);
  const char* (*error_strerror)(zip_error_t* error);
  zip_source_t* (*source_buffer_create)(const void* data, zip_uint64_t length, int free_data, zip_error_t* error);
  void (*source_free)(zip_source_t* source);
  zip_t* (*open_from_source)(zip_source_t* source, int flags, zip_error_t* error);
  void (*discard)(zip_t* archive);
  const char* (*strerror)(zip_t* archive);
  zip_int64_t (*get_num_entries)(zip_t* archive, zip_flags_t flags);
  const char* (*get_name)(zip_t* archive, zip_uint64_t index, zip_flags_t flags);
  int (*file_get_external_attributes)(zip_t* archive, zip_uint64_t index, zip_flags_t flags, zip_uint8_t* system,
                                      zip_uint32_t* attributes);
  zip_file_t* (*fopen_index)(zip_t* archive, zip_uint64_t index, zip_flags_t flags);
  zip_int64_t (*fread)(zip_file_t* file, void* buffer, zip_uint64_t length);
  int (*fclose)(zip_file_t* file);
  const char* (*file_strerror)(zip_file_t* file);
};

// The loaded library, or nullptr when it cannot be loaded. Thread-safe; loads once.
const ZipLibrary* zip_library();

}  // namespace base::zip

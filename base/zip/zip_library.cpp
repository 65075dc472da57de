/*
 * Binds each libzip function the extractor calls into one ZipLibrary table, once, through
 * loaded_library.
 */
#include "base/zip/zip_library.h"

#include "base/loaded_library.h"

namespace base::zip {

const ZipLibrary* zip_library() {
  // The && chain stops at the first symbol that is not found and makes the binder return false, so
  // the table is only used when every entry is bound.
  return loaded_library<ZipLibrary>(OpenedLibrary::kZip, [](void* library, ZipLibrary& api) {
    return bind_symbol(library, "zip_error_init", api.error_init) &&
           bind_symbol(library, "zip_error_fini", api.error_fini) &&
           bind_symbol(library, "zip_error_strerror", api.error_strerror) &&
           bind_symbol(library, "zip_source_buffer_create", api.source_buffer_create) &&
           bind_symbol(library, "zip_source_free", api.source_free) &&
           bind_symbol(library, "zip_open_from_source", api.open_from_source) &&
           bind_symbol(library, "zip_discard", api.discard) && bind_symbol(library, "zip_strerror", api.strerror) &&
           bind_symbol(library, "zip_get_num_entries", api.get_num_entries) &&
           bind_symbol(library, "zip_get_name", api.get_name) &&
           bind_symbol(library, "zip_file_get_external_attributes", api.file_get_external_attributes) &&
           bind_symbol(library, "zip_fopen_index", api.fopen_index) && bind_symbol(library, "zip_fread", api.fread) &&
           bind_symbol(library, "zip_fclose", api.fclose) &&
           bind_symbol(library, "zip_file_strerror", api.file_strerror);
  });
}

}  // namespace base::zip

// Flash and program images on disk. An image is replaced through a
// temporary file beside it and a rename, so that a reader, or a save cut
// short, never sees half an image.
#pragma once

#include "core/bytes.h"

#include <string>

namespace mvsim {

// Checks at start that `path` can keep an image of at most `max_size`
// bytes: an existing regular file, whose bytes go to `contents`, or a new
// one; either way in a folder where its replacement can be created. Nothing
// but a regular file is ever opened, so a FIFO or a device cannot block.
// False with a message naming the path and the reason.
bool load_flash_file(const std::string &path, size_t max_size, Bytes &contents, std::string *error);

bool save_image_file(const std::string &path, const Bytes &bytes, std::string *error);

}  // namespace mvsim

// stb_image_write, which makes the tests' PNG and JPEG pictures. Its JPEG
// writer shifts negative values left, so this file is built without the
// shift check of the sanitized builds.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

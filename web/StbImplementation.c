/* The stb image reader and PNG writer for the web build (the desktop links
   Debian's libstb, built from the same headers). */
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image.h>
#include <stb_image_write.h>

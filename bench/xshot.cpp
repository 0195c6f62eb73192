// SPDX-License-Identifier: GPL-2.0-or-later
//
// xshot: writes the pixels of one X window, alpha included, as a PAM image.
//
// Tools that grab the screen lose the alpha of a 32-bit (translucent) window,
// and that alpha is exactly what a compositor blends: the guide's rounded
// corners live there. This reads the window's own contents with GetImage, so
// two shots compare byte for byte, translucency included.
//
// Usage: xshot WINDOW-ID OUT.pam   (DISPLAY from the environment)

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s WINDOW-ID OUT.pam\n", argv[0]);
        return 2;
    }
    const auto window = static_cast<xcb_window_t>(std::strtoul(argv[1], nullptr, 0));
    xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conn)) {
        std::fprintf(stderr, "xshot: cannot open the display\n");
        return 1;
    }
    xcb_get_geometry_reply_t* geo = xcb_get_geometry_reply(conn, xcb_get_geometry(conn, window), nullptr);
    if (!geo) {
        std::fprintf(stderr, "xshot: no window 0x%x\n", window);
        return 1;
    }
    const int width = geo->width;
    const int height = geo->height;
    const int depth = geo->depth;
    free(geo);

    xcb_get_image_reply_t* img = xcb_get_image_reply(
        conn, xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, width, height, ~0u), nullptr);
    if (!img) {
        std::fprintf(stderr, "xshot: GetImage failed\n");
        return 1;
    }
    const uint8_t* data = xcb_get_image_data(img);
    const int length = xcb_get_image_data_length(img);
    if (length < width * height * 4) {
        std::fprintf(stderr, "xshot: expected 32 bits per pixel, got %d bytes for %dx%d\n", length, width, height);
        return 1;
    }

    // ZPixmap at 32 bits per pixel on a little-endian server: B, G, R, A/pad.
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    for (int i = 0; i < width * height; ++i) {
        rgba[i * 4 + 0] = data[i * 4 + 2];
        rgba[i * 4 + 1] = data[i * 4 + 1];
        rgba[i * 4 + 2] = data[i * 4 + 0];
        rgba[i * 4 + 3] = depth == 32 ? data[i * 4 + 3] : 255;
    }
    free(img);
    xcb_disconnect(conn);

    FILE* out = std::fopen(argv[2], "wb");
    if (!out) {
        std::perror(argv[2]);
        return 1;
    }
    std::fprintf(out, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", width, height);
    std::fwrite(rgba.data(), 1, rgba.size(), out);
    std::fclose(out);
    std::printf("%dx%d depth %d\n", width, height, depth);
    return 0;
}

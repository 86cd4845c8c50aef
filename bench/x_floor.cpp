// The least a drawing overlay can cost the X server: a full-screen ARGB override-redirect window like the
// app's, showing one 64x64 opaque square that moves 3 px a frame, 30 frames a second. Each frame sends the
// square's old and new box in one MIT-SHM put and ends with a round trip answered before the next frame,
// as the app's presenter does. bench/app-standing runs it beside oneko: what it costs the server is the
// floor under any client that draws at that rate, whatever it draws.
// Usage: x_floor [SECONDS] (default 20).
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace {

struct Box {
    int x, y, w, h;
};

Box unite(Box a, Box b) {
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return {x0, y0, x1 - x0, y1 - y0};
}

xcb_visualid_t argbVisual(xcb_screen_t* screen) {
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
        if (d.data->depth != 32) continue;
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) return v.data->visual_id;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 20;
    constexpr int framesPerSecond = 30, side = 64, step = 3; // px
    constexpr std::uint32_t orange = 0xff804020;

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "x_floor: no X display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const int width = screen->width_in_pixels, height = screen->height_in_pixels;
    const xcb_visualid_t visual = argbVisual(screen);
    if (!visual) {
        std::fprintf(stderr, "x_floor: no 32-bit visual\n");
        return 1;
    }
    const xcb_colormap_t colormap = xcb_generate_id(c);
    xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, colormap, screen->root, visual);
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t values[] = {0, 0, 1, colormap}; // transparent, no border, override-redirect
    xcb_create_window(c, 32, window, screen->root, 0, 0, std::uint16_t(width), std::uint16_t(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_COLORMAP,
                      values);
    xcb_map_window(c, window);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    const std::uint32_t noExposures = 0;
    xcb_create_gc(c, gc, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);

    const size_t bytes = size_t(width) * size_t(height) * 4;
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    auto* pixels = id >= 0 ? static_cast<std::uint32_t*>(shmat(id, nullptr, 0)) : nullptr;
    if (!pixels || pixels == reinterpret_cast<std::uint32_t*>(-1)) {
        std::fprintf(stderr, "x_floor: no shared memory\n");
        return 1;
    }
    const xcb_shm_seg_t segment = xcb_generate_id(c);
    xcb_shm_attach(c, segment, std::uint32_t(id), 0);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    shmctl(id, IPC_RMID, nullptr); // gone once both sides detach

    auto fill = [&](Box b, std::uint32_t pixel) {
        for (int y = b.y; y < b.y + b.h; ++y)
            std::fill(pixels + size_t(y) * width + b.x, pixels + size_t(y) * width + b.x + b.w, pixel);
    };
    auto put = [&](Box b) {
        xcb_shm_put_image(c, window, gc, std::uint16_t(width), std::uint16_t(height), std::int16_t(b.x),
                          std::int16_t(b.y), std::uint16_t(b.w), std::uint16_t(b.h), std::int16_t(b.x),
                          std::int16_t(b.y), 32, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment, 0);
    };

    Box square{200, std::min(700, height - side), side, side};
    int dx = step;
    fill(square, orange);
    put(square);
    xcb_flush(c);

    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    const long period = 1000000000L / framesPerSecond; // ns
    const long frames = long(seconds * framesPerSecond);
    std::optional<xcb_get_input_focus_cookie_t> pending;
    for (long frame = 0; frame < frames; ++frame) {
        next.tv_nsec += period;
        if (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        // The server has read the last frame's pixels once it answers: only then may they change.
        if (pending) std::free(xcb_get_input_focus_reply(c, *pending, nullptr));
        if (square.x + dx < 0 || square.x + dx + side > width) dx = -dx;
        fill(square, 0);
        const Box was = square;
        square.x += dx;
        fill(square, orange);
        put(unite(was, square));
        pending = xcb_get_input_focus(c);
        xcb_flush(c);
    }
    xcb_disconnect(c);
    return 0;
}

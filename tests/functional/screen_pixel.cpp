// Prints the colour of one pixel of the X screen as "#RRGGBB": what the X server shows there,
// a compositing manager's output included. A test polls this while it waits for a window to
// reach the screen, where a whole-screen capture per look cost more than half a second of
// processor time.
//   screen_pixel X Y
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <charconv>
#include <cstdio>
#include <memory>
#include <string_view>

namespace {

bool parse(std::string_view text, int& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size() && value >= 0;
}

struct CloseDisplay {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
struct DestroyImage {
    void operator()(XImage* image) const { XDestroyImage(image); }
};

}  // namespace

int main(int argc, char** argv) {
    int x = 0;
    int y = 0;
    if (argc != 3 || !parse(argv[1], x) || !parse(argv[2], y)) {
        std::fputs("usage: screen_pixel X Y\n", stderr);
        return 2;
    }
    const std::unique_ptr<Display, CloseDisplay> display(XOpenDisplay(nullptr));
    if (!display) {
        std::fputs("screen_pixel: no display\n", stderr);
        return 1;
    }
    const Window root = DefaultRootWindow(display.get());
    XWindowAttributes root_attributes;
    XGetWindowAttributes(display.get(), root, &root_attributes);
    if (x >= root_attributes.width || y >= root_attributes.height) {
        std::fputs("screen_pixel: outside the screen\n", stderr);
        return 1;
    }
    const std::unique_ptr<XImage, DestroyImage> image(
        XGetImage(display.get(), root, x, y, 1, 1, AllPlanes, ZPixmap));
    if (!image) {
        std::fputs("screen_pixel: the screen could not be read\n", stderr);
        return 1;
    }
    XColor colour;
    colour.pixel = XGetPixel(image.get(), 0, 0);
    XQueryColor(display.get(), root_attributes.colormap, &colour);
    std::printf("#%02X%02X%02X\n", colour.red >> 8, colour.green >> 8, colour.blue >> 8);
    return 0;
}

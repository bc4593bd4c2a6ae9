/* A stand-in for a Windows game run under Wine: a borderless window covering the monitor that
 * takes the focus and paints one flat colour, as a game's fullscreen window does. It appends
 * "press X Y" (screen coordinates) for every button press and "key VK" for every key press to
 * the file named first, a line each.
 *
 * Usage: wine_game.exe FILE [topmost] [clip] [mode] [d3d | d3d-exclusive]
 *   topmost        the window is WS_EX_TOPMOST
 *   clip           the cursor is confined to the window while it is active (ClipCursor)
 *   mode           the display mode is set as a fullscreen game sets it (ChangeDisplaySettings)
 *   d3d            a Direct3D 9 device draws into the window (windowed: the window is the
 *                  fullscreen), presenting about 60 frames a second
 *   d3d-exclusive  the same in exclusive fullscreen, in the screen's mode; as a game does, it
 *                  minimizes itself when it loses the focus and resets its lost device when it
 *                  is back
 * With a device it also writes "frames N" (frames presented so far) every 15 frames, and
 * "active 0|1", "device lost", "device reset" as they happen.
 */
#define COBJMACROS
#include <d3d9.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

static FILE* record;
static BOOL clip;
static BOOL exclusive;
static BOOL inactive;

static void note(const char* line) {
    fputs(line, record);
    fputc('\n', record);
    fflush(record);
}

static void confine(HWND window) {
    RECT area;
    GetWindowRect(window, &area);
    ClipCursor(&area);
}

static LRESULT CALLBACK on_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    char line[64];
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN: {
            POINT at = {(short)LOWORD(lparam), (short)HIWORD(lparam)};
            ClientToScreen(window, &at);
            snprintf(line, sizeof line, "press %ld %ld", at.x, at.y);
            note(line);
            return 0;
        }
        case WM_KEYDOWN:
            snprintf(line, sizeof line, "key %u", (unsigned)wparam);
            note(line);
            return 0;
        case WM_ACTIVATEAPP:
            snprintf(line, sizeof line, "active %d", wparam ? 1 : 0);
            note(line);
            inactive = !wparam;
            /* An exclusive game gives the screen back when it loses the focus. */
            if (exclusive && inactive && !IsIconic(window))
                ShowWindow(window, SW_MINIMIZE);
            return 0;
        case WM_ACTIVATE:
            /* Windows drops a confinement when the window loses the foreground; a game sets it
             * again when it comes back. */
            if (clip && LOWORD(wparam) != WA_INACTIVE)
                confine(window);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            HBRUSH brush = CreateSolidBrush(RGB(0x33, 0x66, 0xcc));
            FillRect(dc, &paint.rcPaint, brush);
            DeleteObject(brush);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

typedef IDirect3D9*(WINAPI* create_direct3d)(UINT);

/* Clears the back buffer to a colour of its own (a screenshot tells it from the window's paint)
 * and presents it, about 60 times a second, until the window closes; a lost device is reset
 * once Direct3D allows it. */
static int render(HWND window) {
    HMODULE library = LoadLibraryA("d3d9.dll");
    create_direct3d create =
        library ? (create_direct3d)(void*)GetProcAddress(library, "Direct3DCreate9") : NULL;
    IDirect3D9* direct3d = create ? create(D3D_SDK_VERSION) : NULL;
    if (!direct3d) {
        fprintf(stderr, "no Direct3D 9\n");
        return 1;
    }
    D3DDISPLAYMODE screen;
    IDirect3D9_GetAdapterDisplayMode(direct3d, D3DADAPTER_DEFAULT, &screen);
    D3DPRESENT_PARAMETERS params;
    memset(&params, 0, sizeof params);
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.hDeviceWindow = window;
    params.Windowed = !exclusive;
    params.BackBufferCount = 1;
    params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE; /* paced below */
    if (exclusive) {
        params.BackBufferWidth = screen.Width;
        params.BackBufferHeight = screen.Height;
        params.BackBufferFormat = screen.Format;
        params.FullScreen_RefreshRateInHz = screen.RefreshRate;
    }
    IDirect3DDevice9* device = NULL;
    HRESULT made = IDirect3D9_CreateDevice(direct3d, D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                           D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &device);
    if (FAILED(made)) {
        fprintf(stderr, "no Direct3D device: %#lx\n", (unsigned long)made);
        return 1;
    }
    printf("device %s %ux%u\n", exclusive ? "exclusive" : "windowed", screen.Width, screen.Height);
    fflush(stdout);

    LARGE_INTEGER rate, now, next;
    QueryPerformanceFrequency(&rate);
    QueryPerformanceCounter(&next);
    const LONGLONG period = rate.QuadPart / 60;
    unsigned long frames = 0, frames_waited = 0;
    BOOL lost = FALSE;
    char line[64];
    for (;;) {
        MSG message;
        while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                IDirect3DDevice9_Release(device);
                IDirect3D9_Release(direct3d);
                return (int)message.wParam;
            }
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        HRESULT state = IDirect3DDevice9_TestCooperativeLevel(device);
        if (state == D3DERR_DEVICENOTRESET) {
            if (SUCCEEDED(IDirect3DDevice9_Reset(device, &params))) {
                note("device reset");
                lost = FALSE;
            }
        } else if (state == D3DERR_DEVICELOST) {
            if (!lost)
                note("device lost");
            lost = TRUE;
        }
        if (state == D3D_OK && !IsIconic(window)) {
            IDirect3DDevice9_Clear(device, 0, NULL, D3DCLEAR_TARGET,
                                   D3DCOLOR_XRGB(0x2a, 0x80, 0x4e), 1.0f, 0);
            IDirect3DDevice9_BeginScene(device);
            IDirect3DDevice9_EndScene(device);
            if (SUCCEEDED(IDirect3DDevice9_Present(device, NULL, NULL, NULL, NULL))) {
                if (++frames % 15 == 0) {
                    snprintf(line, sizeof line, "frames %lu", frames);
                    note(line);
                }
            }
        }
        /* Wine may lose a minimize asked for while the focus moves (seen under mutter on a busy
         * machine): asked again each second until the window is minimized. */
        if (exclusive && inactive && !IsIconic(window) && frames_waited++ % 60 == 59) {
            note("minimize again");
            ShowWindow(window, SW_MINIMIZE);
        }
        if (!inactive || IsIconic(window))
            frames_waited = 0;
        /* Minimized or lost, a game waits; so does this one, a frame at a time. */
        next.QuadPart += period;
        QueryPerformanceCounter(&now);
        if (next.QuadPart > now.QuadPart)
            Sleep((DWORD)((next.QuadPart - now.QuadPart) * 1000 / rate.QuadPart));
        else
            next = now;
    }
}

int main(int argc, char** argv) {
    BOOL topmost = FALSE, mode = FALSE, d3d = FALSE;
    if (argc < 2) {
        fputs("usage: wine_game.exe FILE [topmost] [clip] [mode] [d3d | d3d-exclusive]\n", stderr);
        return 2;
    }
    record = fopen(argv[1], "ab"); /* binary: lines end in "\n" alone */
    if (!record) {
        fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        if (strcmp(argv[i], "topmost") == 0)
            topmost = TRUE;
        else if (strcmp(argv[i], "clip") == 0)
            clip = TRUE;
        else if (strcmp(argv[i], "mode") == 0)
            mode = TRUE;
        else if (strcmp(argv[i], "d3d") == 0)
            d3d = TRUE;
        else if (strcmp(argv[i], "d3d-exclusive") == 0)
            d3d = exclusive = TRUE;
        else {
            fprintf(stderr, "unknown variant %s\n", argv[i]);
            return 2;
        }
    }
    if (mode) {
        DEVMODEA wanted;
        memset(&wanted, 0, sizeof wanted);
        wanted.dmSize = sizeof wanted;
        wanted.dmPelsWidth = (DWORD)GetSystemMetrics(SM_CXSCREEN);
        wanted.dmPelsHeight = (DWORD)GetSystemMetrics(SM_CYSCREEN);
        wanted.dmBitsPerPel = 32;
        wanted.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
        LONG changed = ChangeDisplaySettingsA(&wanted, CDS_FULLSCREEN);
        printf("display mode %ldx%ld: %ld\n", (long)wanted.dmPelsWidth, (long)wanted.dmPelsHeight,
               (long)changed);
        fflush(stdout);
    }

    WNDCLASSA type;
    memset(&type, 0, sizeof type);
    type.lpfnWndProc = on_message;
    type.hInstance = GetModuleHandleA(NULL);
    type.hCursor = LoadCursorA(NULL, (LPCSTR)IDC_ARROW);
    type.lpszClassName = "StandInGame";
    RegisterClassA(&type);
    HWND window = CreateWindowExA(topmost ? WS_EX_TOPMOST : 0, "StandInGame", "Game",
                                  WS_POPUP | WS_VISIBLE, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                                  GetSystemMetrics(SM_CYSCREEN), NULL, NULL, type.hInstance, NULL);
    if (!window) {
        fprintf(stderr, "no window: %lu\n", GetLastError());
        return 1;
    }
    SetForegroundWindow(window);
    SetFocus(window);
    if (clip)
        confine(window);
    printf("window shown\n");
    fflush(stdout);
    if (d3d) {
        int status = render(window);
        fclose(record);
        return status;
    }

    MSG message;
    while (GetMessageA(&message, NULL, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    if (mode)
        ChangeDisplaySettingsA(NULL, 0);
    fclose(record);
    return 0;
}

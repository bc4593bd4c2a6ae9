/* A stand-in for a Windows game run under Wine: a borderless window covering the monitor that
 * takes the focus and paints one flat colour, as a game's fullscreen window does. It appends
 * "press X Y" (screen coordinates) for every button press and "key VK" for every key press to
 * the file named first, a line each.
 *
 * Usage: wine_game.exe FILE [topmost] [clip] [mode]
 *   topmost  the window is WS_EX_TOPMOST
 *   clip     the cursor is confined to the window while it is active (ClipCursor)
 *   mode     the display mode is set as a fullscreen game sets it (ChangeDisplaySettings)
 */
#include <stdio.h>
#include <string.h>
#include <windows.h>

static FILE* record;
static BOOL clip;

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

int main(int argc, char** argv) {
    BOOL topmost = FALSE, mode = FALSE;
    if (argc < 2) {
        fputs("usage: wine_game.exe FILE [topmost] [clip] [mode]\n", stderr);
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

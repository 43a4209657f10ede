// A stand-in for the game's Falqueron.exe in the end-to-end run under Wine: it writes the folder
// it was started in and its own path, one line each, into launched.txt in that folder, and ends.
// The build pads it to the length of the supported game version.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    wchar_t folder[MAX_PATH];
    wchar_t self[MAX_PATH];
    const DWORD folderLength = GetCurrentDirectoryW(MAX_PATH, folder);
    const DWORD selfLength = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (folderLength == 0 || folderLength >= MAX_PATH || selfLength == 0 || selfLength >= MAX_PATH)
        return 2;
    wchar_t text[2 * MAX_PATH + 8];
    wsprintfW(text, L"%s\r\n%s\r\n", folder, self);
    char bytes[4 * sizeof text];
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes, nullptr, nullptr);
    const HANDLE file = CreateFileW(L"launched.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 3;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes, static_cast<DWORD>(length - 1), &written, nullptr);
    CloseHandle(file);
    return ok && written == static_cast<DWORD>(length - 1) ? 0 : 4;
}

#include "app/main_window.h"

void frmMain::connectGameFiles()
{
}

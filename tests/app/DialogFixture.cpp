#include "tests/app/DialogFixture.h"

namespace dialogtest {

BEGIN_MESSAGE_MAP(CProbeDlg, CTavikDlg)
ON_MESSAGE(WM_SCRIPT, OnScript)
END_MESSAGE_MAP()

}  // namespace dialogtest

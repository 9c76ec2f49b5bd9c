#include "Unit1.h"

void TForm1::lv1ContextPopup(const QPoint &, bool &) {}
void TForm1::lv2ContextPopup(const QPoint &, bool &) {}
void TForm1::N1Click() {}
void TForm1::N5Click() {}
void TForm1::N6Click() {}
void TForm1::N7Click() {}
void TForm1::MenuItem4Click() {}
void TForm1::MenuItem5Click() {}

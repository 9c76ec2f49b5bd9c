#include "app/Unit1.h"

void TForm1::edt1Change() {}
void TForm1::edt2Change() {}
void TForm1::bschck1Click() {}
void TForm1::bschck2Click() {}
void TForm1::bsSkinXFormButton1Click() {}
void TForm1::bsSkinXFormButton2Click() {}
void TForm1::lv1SelectItem() {}
void TForm1::N2Click() {}
void TForm1::edt1Enter() {}
void TForm1::edt2Enter() {}
void TForm1::edt3Enter() {}
void TForm1::edt4Enter() {}
void TForm1::edt5Enter() {}
void TForm1::bsknspndt1EditEnter() {}

#include "app/Unit1.h"

void TForm1::LoadRudazi() {}
void TForm1::addshoulu() {}
void TForm1::Editshoulu(const QString &) {}
void TForm1::DeleteDomain(const QString &) {}

#include "app/Unit1.h"

void TForm1::btn3Click() {}
void TForm1::tmr2Timer() {}
void TForm1::MenuItem1Click() {}
void TForm1::lv2CustomDrawSubItem(QTreeWidget *, QTreeWidgetItem *, int, TCellColors &) {}
void TForm1::MenuItem2Click() {}
void TForm1::MenuItem3Click() {}
void TForm1::btn4Click() {}
void TForm1::AuditSucceeded(Tmyhttpget *, const QStringList &) {}
void TForm1::AuditFailed(Tmyhttpget *) {}

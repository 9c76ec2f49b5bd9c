#include "HTTPGet.h"

THTTPGet::THTTPGet(QObject *owner) : QObject(owner) {}
THTTPGet::~THTTPGet() = default;
void THTTPGet::StartFetch() {}
void THTTPGet::StopFetch() {}
void THTTPGet::WorkerDone() {}

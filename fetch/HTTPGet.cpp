#include "fetch/HTTPGet.h"

#include "fetch/HTTPGetThread.h"

#include <QCoreApplication>

THTTPGet::THTTPGet(QObject *owner) : QObject(owner) {}

THTTPGet::~THTTPGet()
{
    // Only ask the worker to stop: it ends on its own and never calls back.
    StopFetch();
    if (worker_) {
        worker_->Release();
        worker_.reset();
        Worker = nullptr;
    }
}

void THTTPGet::StartFetch()
{
    if (!Worker) {
        auto worker = std::make_shared<THTTPGetThread>(AcceptTypes, Agent, URL, UserName, Password,
                                                       PostQuery, Referer, UseCache, OnProgress);
        worker->SetBodyJob(BodyJob);
        worker_ = worker;
        Worker = worker.get();
        try {
            THTTPGetThread::Start(worker, this, [this] { WorkerDone(); });
        } catch (...) {
            worker_.reset();
            Worker = nullptr;
            throw;
        }
        if (WaitThread)
            QCoreApplication::processEvents();
    }
    // Handlers that run here may free this component: nothing of it is used
    // after this line.
    QCoreApplication::processEvents();
}

void THTTPGet::StopFetch()
{
    if (Worker) {
        Worker->Terminate();
        Worker->Success = false;
    }
}

void THTTPGet::WorkerDone()
{
    Succeeded = Worker->Success;
    FetchInfo = std::move(Worker->Info);
    // Shared, not moved: the worker frees the bytes once this has returned,
    // so that a page of many MB is not given back on this thread.
    const QByteArray text = Worker->ResultText;
    JobResult = std::move(Worker->JobResult);
    worker_.reset();
    Worker = nullptr;
    // The handler usually frees this component, and with it the event member
    // it runs from; so each is run from a copy, and nothing of the component
    // is touched afterwards.
    if (Succeeded) {
        if (TOnDoneStringEvent handler = OnDoneString)
            handler(this, text);
    } else {
        if (TNotifyEvent handler = OnError)
            handler(this);
    }
}

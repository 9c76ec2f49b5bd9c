#include "fetch/HTTPGetThread.h"

#include "fetch/CurlShare.h"
#include "fetch/OwnCopy.h"
#include "fetch/SplitUrl.h"
#include "fetch/WorkerPriority.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QtDebug>
#include <condition_variable>
#include <curl/curl.h>
#include <set>
#include <thread>

namespace {

struct SlistFree {
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};
using CurlList = std::unique_ptr<curl_slist, SlistFree>;

// Workers that still run. At process exit they are told to stop and given a
// moment to end, so none is inside libcurl or OpenSSL while the process takes
// its libraries down. The registry itself is never freed: a worker that
// outlives the wait may still sign off. Workers are held by their control
// block, which outlives the worker: a worker may be freed before it signs
// off, and a new one at the same address is still a different entry.
class LiveWorkers {
public:
    static LiveWorkers &Instance()
    {
        static auto *registry = new LiveWorkers;
        static ExitWait wait;
        return *registry;
    }
    void Enter(const std::weak_ptr<THTTPGetThread> &w)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        workers_.insert(w);
    }
    void Leave(const std::weak_ptr<THTTPGetThread> &w)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        workers_.erase(w);
        if (workers_.empty())
            idle_.notify_all();
    }

private:
    struct ExitWait {
        ~ExitWait()
        {
            LiveWorkers &r = Instance();
            std::unique_lock<std::mutex> lock(r.mutex_);
            for (const std::weak_ptr<THTTPGetThread> &entry : r.workers_)
                if (const std::shared_ptr<THTTPGetThread> w = entry.lock())
                    w->Terminate();
            r.idle_.wait_for(lock, std::chrono::milliseconds(1500), [&] { return r.workers_.empty(); });
        }
    };
    std::mutex mutex_;
    std::condition_variable idle_;
    std::set<std::weak_ptr<THTTPGetThread>, std::owner_less<std::weak_ptr<THTTPGetThread>>> workers_;
};

// Completion of one queued call; set when the call has run or when Qt drops
// the queued call unrun (its receiver was destroyed, or the application ended).
struct CallDone {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    void Set()
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        cv.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [this] { return done; });
    }
};
struct CallTicket {
    explicit CallTicket(std::shared_ptr<CallDone> c) : call(std::move(c)) {}
    CallTicket(const CallTicket &) = delete;
    CallTicket &operator=(const CallTicket &) = delete;
    ~CallTicket() { call->Set(); }
    std::shared_ptr<CallDone> call;
};

bool HasLineBreak(const QString &s)
{
    return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n'));
}

// The object path as it goes on the wire: byte for byte, except the bytes
// libcurl refuses in a URL (controls, space) and those outside ASCII (sent as
// the UTF-8 of the character), which are percent-encoded. A "#" still starts a
// fragment, which is not sent, as browsers do.
QByteArray WirePath(const QString &path)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    for (unsigned char c : path.toUtf8()) {
        if (c <= 0x20 || c >= 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Bytes asked of the socket per read. libcurl's default of 16 KB takes a
// page of a few hundred KB in dozens of reads, each one a poll, a receive
// and a body callback; a larger block moves the same bytes in a few.
constexpr long kReadBlockBytes = 256 * 1024;

} // namespace

// State of one libcurl transfer, shared with its callbacks.
struct CurlTransfer {
    THTTPGetThread *worker = nullptr;
    CURL *easy = nullptr;
    bool stopped = false;   // a callback ended the transfer on a stop request
    bool stalled = false;   // the stall bound ended the transfer
    QElapsedTimer sinceActivity;
    curl_off_t lastDown = 0, lastUp = 0;
    // Redirect hops: libcurl follows them itself, so a hop is seen as the
    // next response after a redirect answer that carried a Location.
    bool locationSeen = false;      // in the current header block
    bool redirectPending = false;   // the last complete block was a redirect
    QString responseUrl;            // address the current response came from

    QString EffectiveUrl() const
    {
        char *url = nullptr;
        curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
        return url ? QString::fromUtf8(url) : QString();
    }

    static size_t OnHeader(char *data, size_t size, size_t count, void *user)
    {
        auto &t = *static_cast<CurlTransfer *>(user);
        THTTPGetThread &w = *t.worker;
        const size_t bytes = size * count;
        t.sinceActivity.restart();
        const QByteArray line = QByteArray(data, static_cast<qsizetype>(bytes)).trimmed();
        if (line.isEmpty())
            t.EndOfHeaderBlock();
        if (line.startsWith("HTTP/")) {
            w.ContentLength = 0;   // a new response (after a redirect): its own length counts
            t.StartOfResponse();
        } else if (line.size() >= 15 && qstrnicmp(line.constData(), "content-length:", 15) == 0) {
            const QByteArray value = line.mid(15).trimmed();
            bool ok = false;
            const int length = value.size() <= 2047 ? value.toInt(&ok, 10) : 0;
            w.ContentLength = ok ? length : 0;
        } else if (line.size() >= 9 && qstrnicmp(line.constData(), "location:", 9) == 0) {
            t.locationSeen = true;
        } else if (line.size() >= 13 && qstrnicmp(line.constData(), "x-robots-tag:", 13) == 0) {
            w.Info.RobotsTags.append(QString::fromUtf8(line.mid(13).trimmed()));
        } else if (line.isEmpty() && w.Terminated()) {
            // End of a header block: the checks after sending and after the
            // Content-Length query.
            t.stopped = true;
            return 0;
        }
        return bytes;
    }

    void StartOfResponse()
    {
        responseUrl = EffectiveUrl();
        if (redirectPending)
            worker->Info.Redirects.append(responseUrl);
        redirectPending = false;
        locationSeen = false;
        worker->Info.RobotsTags.clear();   // only the last response's values count
    }

    void EndOfHeaderBlock()
    {
        long code = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        redirectPending = locationSeen && code >= 300 && code < 400 && code != 304;
    }

    // Each call is one block of the read loop.
    static size_t OnBody(char *data, size_t size, size_t count, void *user)
    {
        auto &t = *static_cast<CurlTransfer *>(user);
        THTTPGetThread &w = *t.worker;
        const size_t bytes = size * count;
        if (w.Terminated()) {
            t.stopped = true;
            return 0;
        }
        t.sinceActivity.restart();
        const qint64 room = std::max<qint64>(0, w.limits_.MaxBodyBytes - w.ResultText.size());
        const size_t take = std::min<size_t>(bytes, static_cast<size_t>(room));
        if (take < bytes)
            w.Info.Truncated = true;
        if (take > 0) {
            // The announced length, within the cap, is taken at once rather
            // than grown into by repeated copies.
            if (w.ResultText.isEmpty() && w.ContentLength > 0)
                w.ResultText.reserve(std::min<qint64>(w.ContentLength, w.limits_.MaxBodyBytes));
            w.ResultText.append(data, static_cast<qsizetype>(take));
            w.LastRead = static_cast<quint32>(take);
            w.Received += static_cast<int>(take);
            if (w.Progress)
                w.HandOver(false);
        }
        // A short count ends the transfer at the cap; what arrived stands.
        return take;
    }

    static int OnTick(void *user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up)
    {
        auto &t = *static_cast<CurlTransfer *>(user);
        if (t.worker->Terminated()) {
            t.stopped = true;
            return 1;
        }
        if (down != t.lastDown || up != t.lastUp) {
            t.lastDown = down;
            t.lastUp = up;
            t.sinceActivity.restart();
        } else if (t.sinceActivity.hasExpired(t.worker->limits_.StallTimeoutMs)) {
            t.stalled = true;
            return 1;
        }
        return 0;
    }
};

// Transport facts of an ended transfer, for the component's FetchInfo.
static void RecordOutcome(THTTPGetThread &w, CURL *h, CURLcode rc, const CurlTransfer &transfer)
{
    TFetchInfo &info = w.Info;
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    info.Status = static_cast<int>(status);
    info.FinalUrl = transfer.EffectiveUrl();
    // A redirect that was followed but never answered (refused, timed out)
    // still moved the fetch to its address.
    if (transfer.redirectPending && info.FinalUrl != transfer.responseUrl)
        info.Redirects.append(info.FinalUrl);
    char *type = nullptr;
    curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type);
    info.ContentType = type ? QString::fromUtf8(type) : QString();
    info.Bytes = w.Received;
    if (transfer.stopped)
        info.Error = QStringLiteral("stopped");
    else if (transfer.stalled)
        info.Error = QStringLiteral("stalled");
    else if (rc == CURLE_WRITE_ERROR && info.Truncated)
        info.Error.clear();   // the cap ended it; what arrived stands
    else if (rc != CURLE_OK)
        info.Error = QString::fromUtf8(curl_easy_strerror(rc));
    else if (w.Received == 0)
        info.Error = QStringLiteral("empty body");
}

THTTPGetThread::THTTPGetThread(const QString &AcceptTypes, const QString &Agent, const QString &URL,
                               const QString &UserName, const QString &Password,
                               const QString &PostQuery, const QString &Referer, bool UseCache,
                               TOnProgressEvent Progress)
    : AcceptTypes(OwnCopy(AcceptTypes)), Agent(OwnCopy(Agent)), URL(OwnCopy(URL)),
      UserName(OwnCopy(UserName)), Password(OwnCopy(Password)), PostQuery(OwnCopy(PostQuery)),
      Referer(OwnCopy(Referer)), UseCache(UseCache), Progress(std::move(Progress)), limits_(Limits())
{
}

THTTPGetThread::~THTTPGetThread() = default;

TFetchLimits &THTTPGetThread::Limits()
{
    static TFetchLimits limits;
    return limits;
}

void THTTPGetThread::Start(const std::shared_ptr<THTTPGetThread> &worker, QObject *Owner,
                           std::function<void()> OnEnd)
{
    CurlShare::Init();   // here, on the owner's thread, before any worker exists
    // Hand-overs are queued to the worker's own object: it must live where
    // the owner does.
    if (worker->thread() != Owner->thread())
        worker->moveToThread(Owner->thread());
    LiveWorkers &live = LiveWorkers::Instance();
    {
        std::lock_guard<std::recursive_mutex> lock(worker->ownerMutex_);
        worker->owner_ = Owner;
        worker->onEnd_ = std::move(OnEnd);
    }
    live.Enter(worker);
    try {
        std::thread([self = worker]() mutable {
            const std::weak_ptr<THTTPGetThread> entry = self;
            self->Run();
            self.reset();
            LiveWorkers::Instance().Leave(entry);
        }).detach();
    } catch (...) {
        live.Leave(worker);
        std::lock_guard<std::recursive_mutex> lock(worker->ownerMutex_);
        worker->owner_ = nullptr;
        worker->onEnd_ = nullptr;
        throw;
    }
}

void THTTPGetThread::Release()
{
    {
        std::lock_guard<std::recursive_mutex> lock(ownerMutex_);
        owner_ = nullptr;
        onEnd_ = nullptr;
    }
    // A hand-over still queued would only find the owner gone: removed, it
    // lets its worker go at once rather than when the owner's thread next
    // runs its events (at exit, never).
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    Terminate();
}

void THTTPGetThread::ReportProgress()
{
    if (Progress)
        Progress(this, ContentLength, Received);
}

void THTTPGetThread::Run()
{
    try {
        Execute();
    } catch (...) {
        Success = false;
    }
    if (Success && bodyJob_ && !Terminated()) {
        // Only the work on the body competes with the window for the
        // processor; the transfer mostly waits, and a lowered thread that
        // wakes for each block of it loses its turn to everything else.
        LowerWorkerPriority();
        try {
            JobResult = bodyJob_(ResultText, Info);
        } catch (...) {
            // The owner then does the work itself.
            JobResult.reset();
        }
    }
    HandOver(true);
    // The end handler has let go of the body (unless it kept a copy): freed
    // here, a large page costs the owner's thread nothing.
    ResultText = QByteArray();
    JobResult.reset();
}

bool THTTPGetThread::HandOver(bool end)
{
    auto call = std::make_shared<CallDone>();
    std::unique_lock<std::recursive_mutex> lock(ownerMutex_);
    if (!owner_)
        return false;
    // Completion is signalled right after the call as well: Qt may free the
    // queued functor on either thread, and the release of the worker must
    // not depend on that.
    auto run = [self = shared_from_this(), ticket = std::make_shared<CallTicket>(call), end] {
        self->RunHandedOver(end);
        ticket->call->Set();
    };
    lock.unlock();
    // Queued to this worker's own object, which lives on the owner's thread
    // and is kept alive by the call itself, with nothing locked: the post
    // wakes the owner's thread, and a worker lowered for the work on its body
    // that still held the lock then could be kept from running again for a
    // long time on a busy machine, with the owner's thread waiting for it.
    // An owner that goes away first removes the call (Release), which lets
    // the worker go as the functor is freed.
    QMetaObject::invokeMethod(this, std::move(run), Qt::QueuedConnection);
    call->Wait();
    lock.lock();   // the call has let go of it
    return true;
}

void THTTPGetThread::RunHandedOver(bool end)
{
    // Recursive: the call may free the owner, whose Release takes it again.
    std::lock_guard<std::recursive_mutex> lock(ownerMutex_);
    if (!owner_)
        return;
    std::function<void()> onEnd;
    if (end) {
        // The end is handed over once; the owner is not called again.
        onEnd = std::move(onEnd_);
        onEnd_ = nullptr;
        owner_ = nullptr;
    }
    try {
        if (end) {
            if (onEnd)
                onEnd();
        } else {
            ReportProgress();
        }
    } catch (const std::exception &e) {
        qWarning("fetch handler failed: %s", e.what());
    } catch (...) {
        qWarning("fetch handler failed");
    }
}

void THTTPGetThread::Execute()
{
    QElapsedTimer elapsed;
    elapsed.start();
    Info = TFetchInfo{};
    QString host, objectPath, portText = QStringLiteral("80");
    const bool secure = SplitUrl(URL, host, objectPath, portText);
    const quint16 port = PortNumber(portText, secure);

    if (Terminated()) {
        Success = false;
        Info.Error = QStringLiteral("stopped");
        return;
    }
    if (!IsPlainHost(host) || HasLineBreak(Agent) || HasLineBreak(AcceptTypes) || HasLineBreak(Referer)) {
        Success = false;
        Info.Error = QStringLiteral("bad address or header");
        return;
    }

    const QByteArray origin =
        QByteArray(secure ? "https://" : "http://") + host.toUtf8() + ':' + QByteArray::number(port);
    const QByteArray url = origin + WirePath(objectPath);
    // A handle that fetched from this origin before brings its open
    // connection and the process's name lookups and TLS sessions.
    CurlShare::EasyLease easy(origin);
    CURL *h = easy.Handle();
    if (!h) {
        Success = false;
        Info.Error = QStringLiteral("no transfer handle");
        return;
    }
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, limits_.MaxRedirects);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReadBlockBytes);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits_.ConnectTimeoutMs));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limits_.TotalTimeoutMs));
    if (!limits_.CaFile.isEmpty())
        curl_easy_setopt(h, CURLOPT_CAINFO, limits_.CaFile.toLocal8Bit().constData());

    const QByteArray agent = Agent.toUtf8();
    if (!Agent.isEmpty())
        curl_easy_setopt(h, CURLOPT_USERAGENT, agent.constData());
    const QByteArray referer = Referer.toUtf8();
    if (!Referer.isEmpty())
        curl_easy_setopt(h, CURLOPT_REFERER, referer.constData());
    const QByteArray user = UserName.toUtf8(), password = Password.toUtf8();
    if (!UserName.isEmpty() || !Password.isEmpty()) {
        curl_easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
    }

    CurlList headers;
    auto addHeader = [&headers](const QByteArray &line) {
        curl_slist *grown = curl_slist_append(headers.get(), line.constData());
        if (!grown)
            throw std::bad_alloc();
        headers.release();
        headers.reset(grown);
    };
    // An empty value removes libcurl's own "Accept: */*".
    addHeader(AcceptTypes.isEmpty() ? QByteArray("Accept:") : "Accept: " + AcceptTypes.toUtf8());
    if (!UseCache) {
        addHeader("Cache-Control: no-cache");
        addHeader("Pragma: no-cache");
    }
    const QByteArray body = PostQuery.toUtf8();
    if (!PostQuery.isEmpty()) {
        addHeader("Content-Type: application/x-www-form-urlencoded");
        addHeader("Expect:");   // send the body at once, as a form post always did
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.constData());
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

    CurlTransfer transfer;
    transfer.worker = this;
    transfer.easy = h;
    transfer.sinceActivity.start();
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &CurlTransfer::OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &CurlTransfer::OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &CurlTransfer::OnTick);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

    Received = 0;
    ResultText.clear();
    // Any end of the transfer (complete, closed, timed out, capped, refused)
    // leaves the read loop; only a stop request and the bytes received decide.
    const CURLcode rc = curl_easy_perform(h);
    Success = !transfer.stopped && Received != 0;
    RecordOutcome(*this, h, rc, transfer);
    Info.ElapsedMs = elapsed.elapsed();
    // Only a transfer that ran to its end keeps its handle and connection.
    // After any early end (stop request, stall, total time-out, the body cap,
    // a refused or broken answer) the connection may still carry the rest of
    // a response: libcurl closes such a connection itself, and freeing the
    // handle makes sure nothing of it is ever lent again.
    if (rc == CURLE_OK && !transfer.stopped)
        easy.Keep();
}

#include "WidgetTasks/WidgetTaskManager.h"

#include "Account/AuthManager.h"
#include "Account/SignInPresenter.h"
#include "Core/LanguageService.h"
#include "Platform/DesktopNotifications.h"
#include "Platform/Dispatch.h"
#include "Platform/NotificationCenter.h"
#include "Widgets/WidgetCatalogClient.h"
#include "Widgets/WidgetRegistry.h"
#include "Widgets/WidgetTaskStore.h"
#include "WidgetTasks/WidgetTaskClock.h"
#include "WidgetTasks/WidgetTaskFiles.h"
#include "WidgetTasks/WidgetTaskTransitions.h"

#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QSet>
#include <QTimeZone>

namespace {

// The identity of a media item: a file's cleaned path, else the whole address.
std::optional<QString> mediaKey(const QUrl &url)
{
    if (!url.isValid() || url.isEmpty())
        return std::nullopt;
    if (url.isLocalFile())
        return QDir::cleanPath(url.toLocalFile());
    return url.toString(QUrl::FullyEncoded);
}

std::optional<QString> sourceKey(const WidgetTaskRecord &record)
{
    return mediaKey(QUrl(record.sourceURL, QUrl::StrictMode));
}

// The service made the run's task, or may have: its submission left and the answer was never heard. Such a
// run was paid for; its record is how the user gets the result (Retry asks again without a new charge).
bool mayBeCharged(const WidgetTaskRecord &record)
{
    return record.remoteTaskID || record.submissionKey;
}

bool cancellable(WidgetTaskPhase phase)
{
    return phase == WidgetTaskPhase::uploading || phase == WidgetTaskPhase::submitting ||
           phase == WidgetTaskPhase::processing;
}

} // namespace

WidgetTaskManager &WidgetTaskManager::shared()
{
    static WidgetTaskManager *instance = [] {
        Services services;
        services.client = new WidgetTaskClient(WidgetTaskClient::Configuration::standard(), AuthManager::shared(),
                                               WidgetTaskClock::system());
        services.client->setPriceChangedHandler([](const QString &widgetID) {
            WidgetCatalogClient::shared().fetch(widgetID, [](const WidgetCatalogResult<WidgetManifest> &result) {
                if (result.ok())
                    WidgetRegistry::shared().install(*result.value);
            });
        });
        services.account = &AuthManager::shared();
        services.clock = &WidgetTaskClock::system();
        services.storePath = WidgetTaskStore::defaultFilePath();
        services.installedWidgets = [] { return WidgetRegistry::shared().installed(); };
        services.showSignIn = [] {
            if (SignInPresenter *panel = SignInPresenter::current())
                panel->show(QCursor::pos());
        };
        services.notify = [](const QString &summary, const QString &body, const QVariantMap &userInfo) {
            DesktopNotifications::shared().post(summary, body, userInfo);
        };
        return new WidgetTaskManager(services);
    }();
    return *instance;
}

WidgetTaskManager::WidgetTaskManager(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_store(std::make_unique<WidgetTaskStore>(m_services.storePath))
{
    m_records = m_store->load();
    // Downloads killed with the last process left their partial files behind; theirs runs download again.
    if (m_services.client && !m_services.client->configuration().downloads.isEmpty())
        WidgetTaskFiles::removeLeftoverPartials(QDir(m_services.client->configuration().downloads)
                                                    .filePath(QStringLiteral("Tobrel")));
    // Only what the last launch left is resumed; a run started before the queued resume gets to it is this
    // launch's own.
    QList<QUuid> leftovers;
    for (const WidgetTaskRecord &record : m_records)
        leftovers.append(record.id);
    Dispatch::main(this, [this, leftovers] { resumePendingTasks(leftovers); });
}

WidgetTaskManager::~WidgetTaskManager()
{
    m_store->waitUntilIdle();
}

void WidgetTaskManager::waitUntilSaved()
{
    m_store->waitUntilIdle();
}

QDateTime WidgetTaskManager::now() const
{
    return QDateTime::fromSecsSinceEpoch(m_services.clock->now().toSecsSinceEpoch(), Qt::UTC);
}

int WidgetTaskManager::indexOf(const QUuid &id) const
{
    for (int i = 0; i < m_records.size(); ++i)
        if (m_records.at(i).id == id)
            return i;
    return -1;
}

std::optional<WidgetTaskRecord> WidgetTaskManager::record(const QUuid &id) const
{
    const int index = indexOf(id);
    return index < 0 ? std::nullopt : std::optional<WidgetTaskRecord>(m_records.at(index));
}

void WidgetTaskManager::changed()
{
    WidgetTaskStore::applyCap(m_records);
    m_store->save(m_records);
    Q_EMIT didChange();
    NotificationCenter::defaultCenter().post(didChangeNotification, this);
}

void WidgetTaskManager::update(const QUuid &id, WidgetTaskPhase phase, qint64 progress,
                               const std::optional<QString> &error)
{
    const int index = indexOf(id);
    if (index >= 0 && WidgetTaskTransitions::applyPhase(m_records[index], phase, progress, error, now()))
        changed();
}

int WidgetTaskManager::activeCount() const
{
    return int(std::count_if(m_records.cbegin(), m_records.cend(),
                             [](const WidgetTaskRecord &r) { return isActive(r.phase); }));
}

bool WidgetTaskManager::isSameMedia(const QUrl &a, const QUrl &b)
{
    const std::optional<QString> left = mediaKey(a);
    return left && left == mediaKey(b) && a.isLocalFile() == b.isLocalFile();
}

QList<WidgetTaskRecord> WidgetTaskManager::activeRecords(const QUrl &url) const
{
    QList<WidgetTaskRecord> result;
    const std::optional<QString> key = mediaKey(url);
    for (const WidgetTaskRecord &r : m_records)
        if (isActive(r.phase) && key && sourceKey(r) == key)
            result.append(r);
    return result;
}

std::optional<WidgetTaskRecord> WidgetTaskManager::latestRecord(const QUrl &url) const
{
    const std::optional<QString> key = mediaKey(url);
    for (const WidgetTaskRecord &r : m_records)
        if (key && sourceKey(r) == key)
            return r;
    return std::nullopt;
}

std::optional<WidgetTaskRecord> WidgetTaskManager::completedRecord(const QUrl &url) const
{
    if (!url.isLocalFile())
        return std::nullopt;
    const QString path = QDir::cleanPath(url.toLocalFile());
    for (const WidgetTaskRecord &r : m_records)
        if (r.phase == WidgetTaskPhase::completed && r.outputPath && QDir::cleanPath(*r.outputPath) == path)
            return r;
    return std::nullopt;
}

QList<QUrl> WidgetTaskManager::completedOutputs(const QUrl &url) const
{
    QList<QUrl> outputs;
    const std::optional<QString> key = mediaKey(url);
    for (const WidgetTaskRecord &r : m_records)
        if (r.phase == WidgetTaskPhase::completed && r.outputPath && key && sourceKey(r) == key)
            outputs.append(QUrl::fromLocalFile(*r.outputPath));
    return outputs;
}

void WidgetTaskManager::remove(const QUuid &id)
{
    m_records.removeIf([&](const WidgetTaskRecord &r) { return r.id == id && !isActive(r.phase); });
    changed();
}

void WidgetTaskManager::clear()
{
    m_records.removeIf([](const WidgetTaskRecord &r) { return !isActive(r.phase); });
    changed();
}

void WidgetTaskManager::clearFailed(const QList<QUrl> &urls)
{
    QSet<QString> keys;
    for (const QUrl &url : urls)
        if (const std::optional<QString> key = mediaKey(url))
            keys.insert(*key);
    const qsizetype removed = m_records.removeIf([&](const WidgetTaskRecord &r) {
        const std::optional<QString> key = sourceKey(r);
        return key && keys.contains(*key) && isFailure(r.phase) && !mayBeCharged(r);
    });
    if (removed > 0)
        changed();
}

void WidgetTaskManager::whileCurrent(const QUuid &id, const Token &token, std::function<void()> work)
{
    Dispatch::main(this, [this, id, token, work = std::move(work)] {
        if (m_cancellations.value(id) == token)
            work();
    });
}

WidgetTaskClient::Callbacks WidgetTaskManager::callbacks(const QUuid &id, const Token &token, bool withSubmitted)
{
    QPointer<WidgetTaskManager> self(this);
    WidgetTaskClient::Callbacks callbacks;
    callbacks.progress = [self, id, token](WidgetTaskPhase phase, qint64 progress) {
        if (self)
            self->whileCurrent(id, token, [self, id, phase, progress] { self->update(id, phase, progress, {}); });
    };
    callbacks.queue = [self, id, token](const std::optional<WidgetQueueInfo> &queue) {
        if (self)
            self->whileCurrent(id, token, [self, id, queue] {
                const int index = self->indexOf(id);
                if (index >= 0 && WidgetTaskTransitions::applyQueue(self->m_records[index], queue))
                    self->changed();
            });
    };
    if (withSubmitted)
        callbacks.submitted = [self, id, token](const QString &taskID) {
            if (self)
                self->whileCurrent(id, token, [self, id, taskID] {
                    const int index = self->indexOf(id);
                    if (index < 0)
                        return;
                    self->m_records[index].remoteTaskID = taskID;
                    self->changed();
                });
        };
    if (withSubmitted)
        callbacks.submitting = [self, id, token](const QString &key, const QJsonObject &body,
                                                 std::function<void()> send) {
            // The key is on disk before the submission leaves: a run whose answer is lost (the program killed,
            // the connection dropped) asks again with it and is charged once.
            Dispatch::main([self, id, token, key, body, send = std::move(send)] {
                if (!self)
                    return;
                const int index = self->indexOf(id);
                if (index >= 0 && self->m_cancellations.value(id) == token) {
                    self->m_records[index].submissionKey = key;
                    self->m_records[index].submission = body;
                    self->changed();
                }
                self->m_store->afterSaves(send);
            });
        };
    callbacks.resultReady = [self, id, token](const std::optional<QUrl> &address) {
        if (self)
            self->whileCurrent(id, token, [self, id, address] {
                const int index = self->indexOf(id);
                if (index >= 0
                    && WidgetTaskTransitions::applyResultReady(self->m_records[index], address, self->now()))
                    self->changed();
            });
    };
    callbacks.completion = [self, id, token](const WidgetTaskResult<WidgetTaskOutput> &result) {
        if (self)
            self->whileCurrent(id, token, [self, id, result] { self->handleRemoteResult(id, result); });
    };
    return callbacks;
}

std::optional<QUuid> WidgetTaskManager::start(const WidgetManifest &widget, const WidgetCommand &command,
                                              const MediaInfo &media, const std::optional<WidgetTaskInput> &input)
{
    if (!m_services.account->currentSession()) {
        if (m_services.showSignIn)
            m_services.showSignIn();
        return std::nullopt;
    }
    const QDateTime startedAt = now();
    const std::optional<QString> key = mediaKey(media.url());
    bool live = false;
    bool reset = false;
    for (WidgetTaskRecord &r : m_records) {
        if (!isActive(r.phase) || !key || sourceKey(r) != key || r.widgetID != widget.id || r.commandID != command.id)
            continue;
        if (!WidgetTaskTransitions::isStaleDuplicate(r, startedAt)) {
            live = true;
            continue;
        }
        // The old run may still be going: stop it and forget its token, so nothing of it reaches the list again.
        if (const Token token = m_cancellations.take(r.id))
            token->cancel();
        reset |= WidgetTaskTransitions::applyPhase(r, WidgetTaskPhase::interrupted, 0,
                                                   LanguageService::tr("Task was reset and can be submitted again."),
                                                   startedAt);
    }
    if (reset)
        changed();
    if (live)
        return std::nullopt;

    WidgetTaskRecord record;
    record.id = QUuid::createUuid();
    record.widgetID = widget.id;
    record.widgetName = widget.displayName();
    record.commandID = command.id;
    record.commandName = widget.localized(command).name;
    record.outputTypes = command.outputs;
    record.showResultURL = command.showResultURL;
    record.sourceURL = media.url().toString(QUrl::FullyEncoded);
    record.sourceKind = media.kind() == MediaInfo::Kind::video ? QStringLiteral("video") : QStringLiteral("image");
    record.createdAt = startedAt;
    record.updatedAt = startedAt;
    record.phase = WidgetTaskPhase::uploading;
    record.input = input;
    m_records.prepend(record);
    changed();

    const Token token = std::make_shared<WidgetTaskCancellation>();
    m_cancellations.insert(record.id, token);
    WidgetTaskClient::RunRequest request;
    request.widgetID = widget.id;
    request.commandID = command.id;
    request.mediaURL = media.url();
    request.mediaKind = media.kind();
    request.expectedCreditCost = widget.effectiveCreditCost();
    request.input = input;
    m_services.client->run(request, token, callbacks(record.id, token, true));
    return record.id;
}

void WidgetTaskManager::cancel(const QUuid &id)
{
    const int index = indexOf(id);
    if (index < 0 || !cancellable(m_records.at(index).phase))
        return;
    if (const Token token = m_cancellations.value(id))
        token->cancel();
    if (const std::optional<QString> taskID = m_records.at(index).remoteTaskID)
        m_services.client->cancel(*taskID);
    update(id, WidgetTaskPhase::cancelled, 0, std::nullopt);
}

void WidgetTaskManager::retry(const QUuid &id)
{
    const int index = indexOf(id);
    if (index < 0)
        return;
    const WidgetTaskRecord record = m_records.at(index);
    const QUrl source(record.sourceURL, QUrl::StrictMode);
    if (!source.isValid() || source.isEmpty())
        return;
    const QList<WidgetManifest> installed =
        m_services.installedWidgets ? m_services.installedWidgets() : QList<WidgetManifest>();
    const auto widget = std::find_if(installed.cbegin(), installed.cend(),
                                     [&](const WidgetManifest &m) { return m.id == record.widgetID; });
    if (widget == installed.cend())
        return;
    const auto command = std::find_if(widget->commands.cbegin(), widget->commands.cend(),
                                      [&](const WidgetCommand &c) { return c.id == record.commandID; });
    if (command == widget->commands.cend())
        return;

    if (WidgetTaskTransitions::shouldResubmit(record)) {
        resubmit(record);
        return;
    }
    const bool outputExists = record.outputPath && QFileInfo::exists(*record.outputPath);
    if (WidgetTaskTransitions::shouldRefetch(record, outputExists)) {
        update(id, WidgetTaskPhase::processing, 100, std::nullopt);
        const Token token = std::make_shared<WidgetTaskCancellation>();
        m_cancellations.insert(id, token);
        m_services.client->resume(*record.remoteTaskID, token, callbacks(id, token, false));
        return;
    }
    MediaInfo::Kind kind = MediaInfo::Kind::image;
    if (record.sourceKind)
        kind = *record.sourceKind == QLatin1String("video") ? MediaInfo::Kind::video : MediaInfo::Kind::image;
    else if (QMimeDatabase().mimeTypeForFile(source.path(), QMimeDatabase::MatchExtension).name().startsWith(
                 QLatin1String("video/")))
        kind = MediaInfo::Kind::video;
    start(*widget, *command, MediaInfo(source, source.isLocalFile(), kind), record.input);
}

void WidgetTaskManager::resumePendingTasks(const QList<QUuid> &leftovers)
{
    for (const WidgetTaskRecord &record : QList<WidgetTaskRecord>(m_records)) {
        if (!leftovers.contains(record.id) || m_cancellations.contains(record.id))
            continue;
        switch (WidgetTaskTransitions::launchAction(record)) {
        case WidgetTaskTransitions::LaunchAction::none:
            break;
        case WidgetTaskTransitions::LaunchAction::markInterrupted:
            update(record.id, WidgetTaskPhase::interrupted, 0, std::nullopt);
            break;
        case WidgetTaskTransitions::LaunchAction::resubmit:
            resubmit(record);
            break;
        case WidgetTaskTransitions::LaunchAction::resumePolling: {
            const Token token = std::make_shared<WidgetTaskCancellation>();
            m_cancellations.insert(record.id, token);
            m_services.client->resume(*record.remoteTaskID, token, callbacks(record.id, token, false));
            break;
        }
        }
    }
}

void WidgetTaskManager::resubmit(const WidgetTaskRecord &record)
{
    update(record.id, WidgetTaskPhase::submitting, 0, std::nullopt);
    const Token token = std::make_shared<WidgetTaskCancellation>();
    m_cancellations.insert(record.id, token);
    m_services.client->resubmit(record.widgetID, *record.submissionKey, *record.submission, token,
                                callbacks(record.id, token, true));
}

void WidgetTaskManager::handleRemoteResult(const QUuid &id, const WidgetTaskResult<WidgetTaskOutput> &result)
{
    m_cancellations.remove(id);
    if (!result.ok()) {
        const WidgetTaskError &error = *result.error;
        // The service answered the submission with a refusal: no task was made under the key, so a retry is new
        // work with a new key and the price of the day.
        const int index = indexOf(id);
        if (index >= 0 && !m_records.at(index).remoteTaskID
            && (error.kind() == WidgetTaskError::Kind::request || error.kind() == WidgetTaskError::Kind::busy)) {
            m_records[index].submissionKey.reset();
            m_records[index].submission.reset();
        }
        if (error.kind() == WidgetTaskError::Kind::cancelled) {
            update(id, WidgetTaskPhase::cancelled, 0, std::nullopt);
            return;
        }
        fail(id, error);
        return;
    }
    const int index = indexOf(id);
    if (index >= 0 && m_records.at(index).phase == WidgetTaskPhase::cancelled)
        return;
    const WidgetTaskOutput &output = *result.value;
    if (output.kind == WidgetTaskOutput::Kind::local)
        finish(id, output.localPath, std::nullopt);
    else
        download(id, output.remoteURL);
}

void WidgetTaskManager::fail(const QUuid &id, const WidgetTaskError &error)
{
    const int index = indexOf(id);
    if (index < 0 || m_records.at(index).phase == WidgetTaskPhase::cancelled)
        return;
    if (error.kind() == WidgetTaskError::Kind::expired)
        update(id, WidgetTaskPhase::expired, 0, error.errorDescription());
    else // the progress reached stays, so the run can say where it stopped
        update(id, WidgetTaskPhase::failed, m_records.at(index).progress, error.errorDescription());
    // A failure is told as plainly as a success, with its whole reason, wherever the user is by then.
    if (m_services.notify)
        m_services.notify(LanguageService::tr("Widget failed"),
                          m_records.at(index).commandName + QStringLiteral(": ") + error.errorDescription(),
                          {{QStringLiteral("recordID"), widgetTaskUUIDString(id)}});
}

void WidgetTaskManager::download(const QUuid &id, const QUrl &url)
{
    const int index = indexOf(id);
    std::optional<QUrl> source;
    QString commandName = QStringLiteral("Widget Result");
    if (index >= 0) {
        m_records[index].outputURLString = url.toString(QUrl::FullyEncoded);
        changed();
        update(id, WidgetTaskPhase::downloading, 100, std::nullopt);
        const QUrl parsed(m_records.at(index).sourceURL, QUrl::StrictMode);
        if (parsed.isValid() && !parsed.isEmpty())
            source = parsed;
        commandName = m_records.at(index).commandName;
    }
    QPointer<WidgetTaskManager> self(this);
    m_services.client->downloadResult(url, resultBaseName(source, commandName),
                                      [self, id, url](const WidgetTaskResult<QString> &saved) {
                                          Dispatch::main(self, [self, id, url, saved] {
                                              if (!self)
                                                  return;
                                              if (!saved.ok())
                                                  self->fail(id, *saved.error);
                                              else
                                                  self->finish(id, *saved.value, url);
                                          });
                                      });
}

void WidgetTaskManager::finish(const QUuid &id, const QString &output, const std::optional<QUrl> &remoteURL)
{
    const int index = indexOf(id);
    if (index < 0 || !WidgetTaskTransitions::applyFinish(m_records[index], output, remoteURL, now()))
        return;
    changed();
    if (m_services.notify)
        m_services.notify(LanguageService::tr("Widget completed"), QFileInfo(output).fileName(),
                          {{QStringLiteral("recordID"), widgetTaskUUIDString(id)}});
}

QString WidgetTaskManager::resultBaseName(const std::optional<QUrl> &source, const QString &command)
{
    const auto clean = [](QString text) {
        text.replace(QLatin1Char('/'), QLatin1Char('-'));
        text.replace(QLatin1Char(':'), QLatin1Char('-'));
        return text;
    };
    const QString commandPart = clean(command.isEmpty() ? QStringLiteral("Widget Result") : command);
    if (!source)
        return commandPart;
    QString stem = QFileInfo(source->isLocalFile() ? source->toLocalFile() : source->path()).completeBaseName();
    stem = clean(stem);
    qsizetype first = 0;
    qsizetype last = stem.size();
    while (first < last && (stem.at(first) == QLatin1Char(' ') || stem.at(first) == QLatin1Char('\t')))
        ++first;
    while (last > first && (stem.at(last - 1) == QLatin1Char(' ') || stem.at(last - 1) == QLatin1Char('\t')))
        --last;
    stem = stem.mid(first, last - first);
    if (stem.isEmpty() || stem == QLatin1String("-"))
        return commandPart;
    return stem + QLatin1Char('.') + commandPart;
}

/*
 * Appends failures as rows to the ErrorLog table through one process-wide connection pointer that
 * is registered and later cleared from outside. LogError takes the class name and text from an
 * exception and passes them to LogErrorText, which adds the time, user and program name and
 * inserts the row. The pointer is only borrowed, so it has to be cleared before its connection is
 * destroyed. The table has to exist before the first insert, or the row is silently lost.
 */
#include "data/uErrorLog.h"

#include "access/uAuth.h"
#include "common/AppError.h"
#include "common/Clock.h"
#include "data/Schema.h"
#include "data/Sqlite.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {
db::Connection* g_conn = nullptr;
}

void SetErrorLogConnection(db::Connection* conn) {
    g_conn = conn;
}

void ClearErrorLogConnection(db::Connection* conn) {
    // A late clear for an older connection leaves a newer registration in place.
    if (g_conn == conn)
        g_conn = nullptr;
}

void EnsureErrorLogTable(db::Connection* conn) {
    if (conn)
        conn->exec(Schema::errorLogTable());
}

QString AppModuleName() {
    const QString path = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? QStringLiteral("unknown") : name;
}

void LogErrorText(const QString& errorClass, const QString& message, const QString& context) {
    if (!g_conn || !g_conn->isOpen())
        return;
    // The user lookup sits inside the try as well, so a failure there costs the row and nothing
    // else.
    try {
        QString login = GetCurrentUser().Login.trimmed();
        if (login.isEmpty())
            login = QStringLiteral("anonymous");
        db::Statement st(*g_conn,
                         QStringLiteral("INSERT INTO ErrorLog(CreatedAt, ErrorClass, ErrorMessage, Context, "
                                        "UserLogin, AppModule) VALUES(:created_at, :error_class, "
                                        ":error_message, :context, :user_login, :app_module)"));
        st.bindText(":created_at", Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        st.bindText(":error_class", errorClass);
        st.bindText(":error_message", message);
        st.bindText(":context", context);
        st.bindText(":user_login", login);
        st.bindText(":app_module", AppModuleName());
        st.exec();
    } catch (...) {
        // Writing the log must never raise.
    }
}

void LogError(const std::exception* e, const QString& context) {
    if (!e)
        return;
    LogErrorText(exceptionClassName(*e), exceptionLogText(*e), context);
}

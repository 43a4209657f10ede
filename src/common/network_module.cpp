#include "common/network_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>

namespace networkmodule {

namespace {

QLibrary &module()
{
    // Never unloaded: the sockets it made live as long as their owners.
    static QLibrary library(QDir(QCoreApplication::applicationDirPath())
                                .filePath(QStringLiteral(DOODAHRIX_NETWORK_MODULE_FILE)));
    return library;
}

QHash<QByteArray, QFunctionPointer> &provided()
{
    static QHash<QByteArray, QFunctionPointer> functions;
    return functions;
}

} // namespace

void provide(const char *name, QFunctionPointer function)
{
    provided().insert(QByteArray(name), function);
}

QFunctionPointer function(const char *name, QString *error)
{
    if (const QFunctionPointer linked = provided().value(QByteArray(name)))
        return linked;
    QLibrary &library = module();
    if (!library.isLoaded() && !library.load()) {
        // A copy of the program without its module is the likely case: said first and short,
        // as the status line shows only its start.
        const QFileInfo file(library.fileName());
        if (error && !file.exists())
            *error = QStringLiteral("the program's network module %1 is missing from its folder %2")
                         .arg(file.fileName(), QDir::toNativeSeparators(file.path()));
        else if (error)
            *error = QStringLiteral("the program's network module could not be loaded (%1)")
                         .arg(library.errorString());
        return nullptr;
    }
    QFunctionPointer found = library.resolve(name);
    if (!found && error)
        *error = QStringLiteral("the program's network module %1 lacks %2")
                     .arg(library.fileName(), QLatin1String(name));
    return found;
}

} // namespace networkmodule

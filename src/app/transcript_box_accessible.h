#pragma once

#include <QString>

class QAccessibleInterface;
class QObject;

// The transcript box as a screen reader sees it: a factory for QAccessible::installFactory that
// answers for TranscriptBox alone.
QAccessibleInterface *transcriptBoxAccessible(const QString &className, QObject *object);

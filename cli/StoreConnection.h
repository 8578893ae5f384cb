#pragma once

#include <QString>

#include <exception>

class Tdm;

namespace db {
class Connection;
}

// ISC_USER and ISC_PASSWORD where set, else the tool's own; never shown anywhere.
void ApplyStoreCredentials(db::Connection &connection);

// The database given, else the registry's last one. Raises std::runtime_error with one
// line for the user when there is none.
QString StoreDatabaseName(const QString &given);

// Connects the data module to the store's database with the store's credentials. Raises
// std::runtime_error with one line for the user when it cannot (the engine's full text
// goes to the log).
void OpenStore(Tdm &dm, const QString &database);

// Why a connection failed, in words where the engine's own are cryptic, with the engine's
// first line after them.
QString ConnectionFailure(const QString &database, const std::exception &error);

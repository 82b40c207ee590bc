// The workstation's own store for the few values that distributors' programs keep per user: an INI
// file in the user's configuration folder with one section per key path.
#pragma once
#include <QString>

class TRegistryStore {
public:
    // The store's file: the environment variable TOLVARO_REGISTRY_FILE, or what SetFileName gave,
    // or "Tolvaro/registry.ini" in the user's configuration folder.
    static QString FileName();
    // Another file for the store (tests); an empty name restores the default.
    static void SetFileName(const QString &FileName);
    // The section of a key path: without outer backslashes or slashes, "/" turned into "\".
    static QString SectionName(const QString &Key);

    // Opens the key (e.g. "\Software\Firm\Program"); with CanCreate a missing key is created empty
    // and the store written. False when the key is missing and may not be created, when the key
    // path is empty, or when the store cannot be read or written.
    bool OpenKey(const QString &Key, bool CanCreate);
    // A string value of the open key; empty when it is missing or no key is open.
    QString ReadString(const QString &Name) const;
    void CloseKey();

private:
    QString FSection;
    QString FFile;
};

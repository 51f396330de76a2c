#pragma once

#include <QGenericPlugin>

/// A Qt input plugin, key "lr_window_closer", that plays the user who closes the program's
/// main window as soon as its console has shown a prompt. The end-to-end test loads it into
/// the real program through QT_PLUGIN_PATH and QT_QPA_GENERIC_PLUGINS; the program is not
/// changed for it.
class WindowCloserPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "window_closer_plugin.json")

  public:
    /// The object that closes the window; the application takes it and deletes it when it
    /// ends. Null for any other key.
    QObject* create(const QString& key, const QString& parameters) override;
};

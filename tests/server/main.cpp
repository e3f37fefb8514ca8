// The test server as a program: scripts/run starts it with the demo data.
#include "conversation_showcase.h"
#include "test_server.h"
#include "voice_demo.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvane-testserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Quorvane test server"));
    parser.addHelpOption();
    QCommandLineOption portOption(QStringLiteral("port"),
                                  QStringLiteral("Port to listen on (0: any free one)."),
                                  QStringLiteral("port"), QStringLiteral("8765"));
    QCommandLineOption demoOption(QStringLiteral("demo"), QStringLiteral("Start with the demo data."));
    parser.addOption(portOption);
    parser.addOption(demoOption);
    parser.process(app);

    bool portOk = false;
    const uint wanted = parser.value(portOption).toUInt(&portOk);
    if (!portOk || wanted > 65535) {
        QTextStream(stderr) << "quorvane-testserver: not a port: " << parser.value(portOption) << "\n";
        return 2;
    }

    TestServer server;
    DemoData data = parser.isSet(demoOption) ? DemoData::demo() : DemoData::minimal();
    if (parser.isSet(demoOption)) {
        showcase::addConversationShowcase(data);
        voicedemo::addVoiceChat(data);
    }
    server.setData(std::move(data));
    const quint16 port = server.start(quint16(wanted));
    QTextStream out(stdout);
    if (port == 0) {
        QTextStream(stderr) << "quorvane-testserver: cannot listen on port " << parser.value(portOption)
                            << "\n";
        return 1;
    }
    out << "quorvane-testserver listening on " << server.baseUrlText() << Qt::endl;
    return app.exec();
}

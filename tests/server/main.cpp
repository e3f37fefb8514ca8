// The test server as a program: scripts/run starts it with the demo data.
#include "chat_info_demo.h"
#include "conversation_showcase.h"
#include "effects_demo.h"
#include "media/test_media.h"
#include "media_showcase.h"
#include "stories_demo.h"

#include "round_demo.h"
#include "test_server.h"
#include "voice_demo.h"
#include <QFile>
#include <QTemporaryDir>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

namespace {

// The bytes are read in full before returning, because the temporary folder and the file in it are
// deleted when dir goes out of scope. A folder that can't be made, a failing maker and an
// unreadable file all give empty bytes.
QByteArray madeFile(const std::function<bool(const QString&)>& make, const QString& name) {
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    if (!dir.isValid() || !make(path)) return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The demo chat's clip and voice note, made from the test sources at start.
mediashowcase::Makers demoMediaMakers() {
    // These lambdas only wrap the work: the clip and the note are made when addMediaShowcase calls
    // them.
    return {[] {
                return madeFile(
                    [](const QString& p) {
                        return testmedia::makeVideo(p, 2000, {320, 240});
                    },
                    "v.mp4");
            },
            [] { return madeFile([](const QString& p) { return testmedia::makeAudio(p, 2000); }, "a.m4a"); }};
}

} // namespace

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
    // Works on the arguments held by the application object, which therefore has to exist by now;
    // --help and unknown options end the program in here.
    parser.process(app);

    bool portOk = false;
    const uint wanted = parser.value(portOption).toUInt(&portOk);
    // toUInt refuses "abc" and "-1" but takes 70000, so the range needs its own check. Without it
    // the cast to quint16 below would turn 65536 into 0, which asks for any free port.
    if (!portOk || wanted > 65535) {
        QTextStream(stderr) << "quorvane-testserver: not a port: " << parser.value(portOption) << "\n";
        return 2;
    }

    TestServer server;
    DemoData data = parser.isSet(demoOption) ? DemoData::demo() : DemoData::minimal();
    if (parser.isSet(demoOption)) {
        // The additions build on the people and chats of demo(); the effects chat, for one, takes
        // its title from a user record.
        showcase::addConversationShowcase(data);
        voicedemo::addVoiceChat(data);
        rounddemo::addRoundChat(data);
        effectsdemo::addEffectsChat(data);
        chatinfodemo::addChatInfoDemo(data);
        const QString outside = wanted ? QStringLiteral("http://localhost:%1").arg(wanted) : QString();
        mediashowcase::addMediaShowcase(data, demoMediaMakers(), outside);
        // The clip is stored under the first name; "cover.mp4" only names the temporary file.
        data.media.insert(QStringLiteral("shop_i24.mp4"),
                          madeFile(
                              [](const QString& p) {
                                  return testmedia::makeVideo(p, 2000, {400, 300});
                              },
                              "cover.mp4"));
        storiesdemo::addStoriesDemo(data, madeFile(
                                              [](const QString& p) {
                                                  return testmedia::makeVideo(p, 2000, {360, 640});
                                              },
                                              "story.mp4"));
    }
    // The data is moved away here, so everything that adds to it has to come before.
    server.setData(std::move(data));
    const quint16 port = server.start(quint16(wanted));
    QTextStream out(stdout);
    // A 0 from start() counts as a failure to listen, even when 0 was asked for. This exits with
    // 1, a bad port argument with 2.
    if (port == 0) {
        QTextStream(stderr) << "quorvane-testserver: cannot listen on port " << parser.value(portOption)
                            << "\n";
        return 1;
    }
    // Qt::endl flushes, so a script reading through a pipe gets the line at once.
    out << "quorvane-testserver listening on " << server.baseUrlText() << Qt::endl;
    return app.exec();
}

// The attach sheet of the composer and the pickers behind its tiles: photos, a video, a file, the
// current place and a contact.
#pragma once

#include <QCoroTask>
#include <QtGlobal>

class ChatScreen;

// The longest video a message takes.
inline constexpr int kMaxVideoSeconds = 600;
bool videoFitsMessage(qint64 lengthMs);

QCoro::Task<> openAttach(ChatScreen* screen);
QCoro::Task<> pickMultiImages(ChatScreen* screen);
QCoro::Task<> pickVideo(ChatScreen* screen, bool camera = false);
QCoro::Task<> pickFile(ChatScreen* screen);
QCoro::Task<> pickLocation(ChatScreen* screen);
QCoro::Task<> pickContact(ChatScreen* screen);

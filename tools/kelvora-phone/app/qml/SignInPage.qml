import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

Item {
    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48
        ColumnLayout {
            id: column
            x: 24
            y: 24
            width: parent.width - 48
            spacing: 12

            Label {
                text: "サインイン"
                color: window.ink
                font.pixelSize: 28
                font.bold: true
            }
            Label {
                Layout.fillWidth: true
                text: "コンピュータがサインインしているアカウントのサーバーとパスワードを入力してください"
                color: window.faint
                wrapMode: Text.Wrap
            }
            Label { text: "サーバー"; color: window.faint }
            TextField {
                id: server
                objectName: "server"
                Layout.fillWidth: true
                Layout.preferredHeight: 48
                // Filled once: what the user typed stays after a failed sign-in.
                Component.onCompleted: text = account.server
                placeholderText: "postgresql://ユーザー@ホスト/kelvora"
                inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
                color: window.ink
            }
            Label { text: "パスワード"; color: window.faint }
            TextField {
                id: password
                objectName: "password"
                Layout.fillWidth: true
                Layout.preferredHeight: 48
                echoMode: TextInput.Password
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                color: window.ink
            }
            Button {
                objectName: "signIn"
                Layout.fillWidth: true
                Layout.preferredHeight: 48
                text: account.busy ? "サインインしています…" : "サインイン"
                enabled: !account.busy
                onClicked: {
                    account.signIn(server.text, password.text)
                    password.text = ""
                }
            }
            Label {
                objectName: "signInMessage"
                Layout.fillWidth: true
                text: account.message
                textFormat: Text.PlainText
                color: window.tint("red")
                wrapMode: Text.Wrap
                visible: text.length > 0
            }
        }
    }
}

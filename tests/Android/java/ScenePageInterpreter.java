import com.trelvo.sdk.DORVInterpreterAndroid;

import java.io.File;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * The Java side of the Android DORV interpreter in small: it "loads" a scene
 * page by reading the calls its script queues (dorv.queue("...") lines) and
 * hands them to processURL as dorv.flush() would (joined by ";") once the
 * page has loaded (requestsPending); it records
 * the script texts the engine runs in the page and answers a touch on
 * "walker" as the page's handler does.
 */
public class ScenePageInterpreter extends DORVInterpreterAndroid {
    private static final Pattern CALL = Pattern.compile("dorv\\.queue\\(\"([^\"]*)\"\\)");

    public final List<String> pages = new ArrayList<>();
    public final List<String> scripts = new ArrayList<>();
    public final List<String> flushed = new ArrayList<>();
    private final List<String> queued = new ArrayList<>();
    private String touchCall = "";

    @Override
    public void loadDORVWebPage(String page) {
        File file = new File(page);
        if (!file.isAbsolute())
            file = new File(getBasePath(), page);
        pages.add(file.getPath());
        try {
            String html = new String(Files.readAllBytes(file.toPath()), StandardCharsets.UTF_8);
            Matcher m = CALL.matcher(html);
            while (m.find())
                queued.add(m.group(1));
        } catch (java.io.IOException e) {
            return;
        }
    }

    @Override
    public void executeJavaScript(String script) {
        scripts.add(script);
        if (!touchCall.isEmpty() && script.contains("callObjectEvent(\"walker\",dorv.Events.Object.ONTOUCHENDED")) {
            queued.add(touchCall);
            requestsPending();
        }
    }

    /** The call the page's touch handler queues. */
    public void setTouchCall(String call) {
        touchCall = call;
    }

    public boolean requestsPending() {
        if (queued.isEmpty())
            return false;
        String text = String.join(";", queued);
        queued.clear();
        flushed.add(text);
        return processURL(text);
    }

    public boolean sawScript(String part) {
        for (String s : scripts)
            if (s.contains(part))
                return true;
        return false;
    }

    public String lastFlushed() {
        return flushed.isEmpty() ? "" : flushed.get(flushed.size() - 1);
    }
}
